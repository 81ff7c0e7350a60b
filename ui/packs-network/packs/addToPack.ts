// Filling a pack that already exists with audio files from the computer (chosen or dropped):
// each file is read into a 16-bit PCM WAV by the pack import's reader and stored a batch at a
// time, within the pack's limits. Every file left out is named with its reason.
import {
  errorMessage,
  packLog,
  appendSamplesToPack,
  getSamplePack,
  type CancelToken,
  type NewPackSample,
} from '../../library';
import { AUDIO_ACCEPT, AUDIO_FORMAT_NAMES, AudioInputError } from '../../audio';
import {
  readPackWav,
  IMPORT_BATCH_SIZE,
  MAX_IMPORT_FILES,
  MAX_PACK_BYTES,
  isPackAudioFile,
  packDisplayName,
  type PackWav,
} from './packImportFiles';
import type { ImportProgress } from './packImport';

/** A file offered to a pack: its name, size and a way to read its bytes. */
export interface OfferedFile {
  name: string;
  size: number;
  read(): Promise<Uint8Array>;
}

export interface LeftOut {
  name: string;
  reason: string;
}

export interface AddOutcome {
  added: number;
  leftOut: LeftOut[];
  /** The user stopped it: the files after the last one read were not tried. */
  cancelled: boolean;
}

/** What the file chooser offers: the audio kinds the reader (the audio input) takes. */
export const ADD_FILES_ACCEPT = AUDIO_ACCEPT;

export const NOT_AUDIO = `not an audio file the pack can take (${AUDIO_FORMAT_NAMES})`;
export const UNREADABLE = 'its audio could not be read';
export const PACK_FULL = `a pack holds at most ${MAX_IMPORT_FILES} samples`;
export const PACK_TOO_LARGE = 'the pack would grow past 2.0 GB';

/**
 * The pack import's reader as this flow uses it: the file as a pack WAV, or an error that
 * says why not. Kept to this one function so the reader can be swapped in one place.
 */
export async function readFileForPack(bytes: Uint8Array, name: string): Promise<PackWav> {
  try {
    return await readPackWav(bytes, name);
  } catch (error) {
    // the audio input's reason for the file, else the plain one
    throw new Error(error instanceof AudioInputError ? error.reason : UNREADABLE);
  }
}

export interface AddRun {
  packId: string;
  files: readonly OfferedFile[];
  token: CancelToken;
  onProgress?(progress: ImportProgress): void;
  /** The reader; tests may give their own. */
  read?: (bytes: Uint8Array, name: string) => Promise<PackWav>;
  cap?: number;
}

const asSample = (file: OfferedFile, wav: PackWav): NewPackSample => ({
  id: crypto.randomUUID(),
  name: packDisplayName(file.name),
  audioData: wav.wav,
  sampleRate: wav.sampleRate,
  bitDepth: 16,
  channels: wav.channels,
  ...(wav.rootNote !== undefined ? { rootNote: wav.rootNote } : {}),
  sourceLabel: wav.sourceLabel,
});

/**
 * Adds what can be added, in the order given. A cancellation stops before the next file;
 * what was read by then is stored and stays in the pack (each file was asked for itself).
 */
export async function addFilesToPack(run: AddRun): Promise<AddOutcome> {
  const read = run.read ?? readFileForPack;
  const cap = run.cap ?? MAX_PACK_BYTES;
  const pack = await getSamplePack(run.packId);
  if (!pack) throw new Error('That pack is no longer in your library.');
  let count = pack.samples.length;
  let bytes = pack.samples.reduce((sum, s) => sum + (s.audioByteLength ?? s.audioData.length), 0);
  const leftOut: LeftOut[] = [];
  let added = 0;
  let pending: { file: OfferedFile; sample: NewPackSample }[] = [];
  const flush = async () => {
    if (pending.length === 0) return;
    const batch = pending;
    pending = [];
    try {
      await appendSamplesToPack(
        run.packId,
        batch.map((p) => p.sample),
      );
      added += batch.length;
    } catch (error) {
      const reason = `it could not be stored: ${errorMessage(error)}`;
      packLog('error', `Adding to pack ${run.packId} failed: ${errorMessage(error)}`);
      for (const { file, sample } of batch) {
        leftOut.push({ name: file.name, reason });
        count--;
        bytes -= sample.audioData.length;
      }
    }
  };
  let cancelled = false;
  for (const [index, file] of run.files.entries()) {
    if (run.token.cancelled) {
      cancelled = true;
      break;
    }
    run.onProgress?.({ current: index + 1, total: run.files.length, fileName: file.name });
    if (!isPackAudioFile(file.name)) {
      leftOut.push({ name: file.name, reason: NOT_AUDIO });
      continue;
    }
    if (count >= MAX_IMPORT_FILES) {
      leftOut.push({ name: file.name, reason: PACK_FULL });
      continue;
    }
    let wav: PackWav;
    try {
      wav = await read(await file.read(), file.name);
    } catch (error) {
      leftOut.push({ name: file.name, reason: errorMessage(error) || UNREADABLE });
      continue;
    }
    if (bytes + wav.wav.length > cap) {
      leftOut.push({ name: file.name, reason: PACK_TOO_LARGE });
      continue;
    }
    pending.push({ file, sample: asSample(file, wav) });
    count++;
    bytes += wav.wav.length;
    if (pending.length >= IMPORT_BATCH_SIZE) await flush();
  }
  await flush();
  return { added, leftOut, cancelled };
}

/** The page's words for the files left out, one line each. */
export function leftOutText(leftOut: readonly LeftOut[]): string {
  return leftOut
    .map((f) => `${f.name}: ${f.reason}${f.reason.endsWith('.') ? '' : '.'}`)
    .join('\n');
}
