// Where a song for splitting comes from: picked paths go through the service's preparation,
// dropped bytes are staged as a copy in the app cache, and selections are kept within the song.
import { hostFs, invokeStems, joinPaths, resolveDirectory } from '../host';
import type { PreparedSource, StemsRegion } from './types';

export const STEMS_AUDIO_EXTENSIONS = ['wav', 'mp3', 'flac', 'aiff', 'aif', 'ogg', 'm4a'];
export const MIN_SELECTION_SECONDS = 1;
const END_SNAP_SECONDS = 0.02;

export function isStemsAudioFileName(name: string): boolean {
  const dot = name.lastIndexOf('.');
  return dot >= 0 && STEMS_AUDIO_EXTENSIONS.includes(name.slice(dot + 1).toLowerCase());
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
