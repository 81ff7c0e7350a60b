// Reading dropped or handed-over files into queue items. A file that is not audio, or does not
// decode, is left out with the reason, for the screen to list: the others still arrive,
// together, in the order they were given.
import { AudioInputError, type AudioInputFacts, sortAudioFiles } from '../../audio';
import type {
  BatchAction,
  BatchDeviceOrigin,
  BatchIntakeFile,
  BatchQueueItem,
  BatchRejectedFile,
} from './types';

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

export interface IntakeStore {
  dispatch(action: BatchAction): void;
}

/**
 * Takes chosen files into the queue: each audio file is first put in the intake (which the
 * session saves at once, so a reload while the files are read keeps them), then read; the read
 * ones join the queue and the intake lets go of them in one change.
 */
export async function takeFilesIntoQueue(
  files: readonly File[],
  origins: readonly (BatchDeviceOrigin | undefined)[] | undefined,
  store: IntakeStore,
  deps: AddFilesDeps,
): Promise<void> {
  const newId = deps.newId ?? (() => crypto.randomUUID());
  const intake: BatchIntakeFile[] = [];
  files.forEach((file, i) => {
    const origin = origins?.[i];
    if (sortAudioFiles([file]).leftOut.length === 0)
      intake.push({ id: newId(), file, ...(origin ? { deviceOrigin: origin } : {}) });
  });
  if (intake.length > 0) store.dispatch({ type: 'INTAKE_STARTED', payload: intake });
  let read: QueueIntake = { items: [], rejected: [] };
  try {
    read = await buildQueueItems(files, origins, deps);
  } finally {
    store.dispatch({ type: 'INTAKE_READ', payload: { ids: intake.map((e) => e.id), ...read } });
  }
}
