// Where a song for splitting comes from: picked paths go through the service's preparation,
// dropped bytes are staged as a copy in the app cache, and selections are kept within the song.
import { AUDIO_FILE_EXTENSIONS, type LeftOutFile, sortAudioFiles } from '../audio';
import { hostFs, invokeStems, joinPaths, resolveDirectory } from '../host';
import type { PreparedSource, StemsRegion } from './types';

// The splitter takes what the audio input reads: its service decodes every one of these
// (Opus included) and the preview reads them through the audio input.
export const STEMS_AUDIO_EXTENSIONS = AUDIO_FILE_EXTENSIONS;
export const MIN_SELECTION_SECONDS = 1;
const END_SNAP_SECONDS = 0.02;

/** The song a drop gives (its first audio file) and every other file, named with why. */
export function droppedSong(files: readonly File[]): { song: File | null; leftOut: LeftOutFile[] } {
  const { accepted, leftOut } = sortAudioFiles(files);
  const [song = null, ...others] = accepted;
  const oneAtATime = others.map((f) => ({
    filename: f.name,
    reason: `The splitter takes one song at a time; ${song!.name} was taken.`,
  }));
  return { song, leftOut: [...leftOut, ...oneAtATime] };
}

export function stagedFileName(name: string): string {
  const cleaned = name.replace(/[^A-Za-z0-9_.\- ]+/g, '_').slice(-80);
  return cleaned || 'source.wav';
}

export async function stageStemsSource(name: string, bytes: Uint8Array): Promise<string> {
  const folder = await resolveDirectory('appCache', 'stems-inputs');
  await hostFs.mkdir(folder, { recursive: true });
  const path = await joinPaths(
    folder,
    `${crypto.randomUUID().slice(0, 8)}-${stagedFileName(name)}`,
  );
  await hostFs.writeFile(path, bytes);
  return path;
}

export const prepareStemsSource = (sourcePath: string) =>
  invokeStems<PreparedSource>('stems_prepare_source', { sourcePath });

export async function probeSourceDuration(path: string): Promise<number | null> {
  try {
    return (await prepareStemsSource(path)).durationSeconds;
  } catch {
    return null;
  }
}

// Markers at (or within a hair of) both ends mean the whole song.
export function regionFromMarkers(a: number, b: number, duration: number): StemsRegion | null {
  const start = Math.max(0, Math.min(a, b));
  const end = Math.min(duration, Math.max(a, b));
  if (start <= END_SNAP_SECONDS && end >= duration - END_SNAP_SECONDS) return null;
  return { start, end };
}

export const BIT_DEPTH_KEY = 'tamblewick_stems_bit_depth';

export function readStemsBitDepth(): 16 | 24 {
  try {
    return localStorage.getItem(BIT_DEPTH_KEY) === '24' ? 24 : 16;
  } catch {
    return 16;
  }
}

export function writeStemsBitDepth(depth: 16 | 24): void {
  try {
    localStorage.setItem(BIT_DEPTH_KEY, String(depth));
  } catch {
    /* the choice only lasts this run */
  }
}
