// Reading dropped or handed-over files into queue items. A file that is not audio, or does not
// decode, is left out with the reason, for the screen to list: the others still arrive,
// together, in the order they were given.
import { AudioInputError, type AudioInputFacts, sortAudioFiles } from '../../audio';
import type { BatchDeviceOrigin, BatchQueueItem, BatchRejectedFile } from './types';

export interface AudioMetadata {
  duration: number;
  /** The file's own rate, depth and channels (what the list shows), and its root note. */
  sampleRate: number;
  channels: number;
  bitDepth: number | null;
  rootNote?: number;
}

/** Decodes whole files; the page passes the audio input. `facts` are the file's own. */
export type DecodeFile = (file: File) => Promise<{
  duration: number;
  sampleRate: number;
  numberOfChannels: number;
  facts?: AudioInputFacts;
}>;

export async function readAudioMetadata(file: File, decode: DecodeFile): Promise<AudioMetadata> {
  try {
    const audio = await decode(file);
    const facts = audio.facts;
    const metadata: AudioMetadata = {
      duration: audio.duration,
      sampleRate: facts?.sampleRate ?? audio.sampleRate,
      channels: facts?.channels ?? audio.numberOfChannels,
      bitDepth: facts ? facts.bitDepth : 16,
    };
    if (facts?.rootNote != null) metadata.rootNote = facts.rootNote;
    return metadata;
  } catch (error) {
    if (error instanceof AudioInputError) throw error;
    const message = error instanceof Error && error.message ? error.message : 'Unknown error';
    throw new Error(`Failed to read audio metadata: ${message}`);
  }
}

export interface AddFilesDeps {
  decode: DecodeFile;
  newId?: () => string;
  log?: (message: string, error: unknown) => void;
}

export interface QueueIntake {
  items: BatchQueueItem[];
  rejected: BatchRejectedFile[];
}

/** What the user reads about a file that could not be added. */
export function rejectionReason(error: unknown): string {
  if (error instanceof AudioInputError) return error.reason;
  const raw = error instanceof Error && error.message ? error.message : 'Unknown error';
  const detail = raw.replace(/^Failed to read audio metadata: /, '');
  return `It could not be read as audio (${detail}).`;
}

export async function buildQueueItems(
  files: readonly File[],
  origins: readonly (BatchDeviceOrigin | undefined)[] | undefined,
  deps: AddFilesDeps,
): Promise<QueueIntake> {
  const newId = deps.newId ?? (() => crypto.randomUUID());
  const log = deps.log ?? ((message, error) => console.error(message, error));
  const items: BatchQueueItem[] = [];
  const rejected: BatchRejectedFile[] = [];
  for (let i = 0; i < files.length; i++) {
    const file = files[i];
    const named = sortAudioFiles([file]).leftOut;
    if (named.length > 0) {
      rejected.push(...named);
      continue;
    }
    try {
      const meta = await readAudioMetadata(file, deps.decode);
      const item: BatchQueueItem = {
        id: newId(),
        file,
        filename: file.name,
        duration: meta.duration,
        sampleRate: meta.sampleRate,
        channels: meta.channels,
        bitDepth: meta.bitDepth,
        ...(meta.rootNote !== undefined ? { rootNote: meta.rootNote } : {}),
        status: 'ready',
        useGlobalSettings: true,
        progress: 0,
      };
      const origin = origins?.[i];
      if (origin) item.deviceOrigin = origin;
      items.push(item);
    } catch (error) {
      log(`Failed to add file ${file.name}:`, error);
      rejected.push({ filename: file.name, reason: rejectionReason(error) });
    }
  }
  return { items, rejected };
}
