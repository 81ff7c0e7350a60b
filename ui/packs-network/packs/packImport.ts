// The work behind both pack imports, apart from the pickers: choosing which files go in
// under the caps, and converting them one by one and storing them a batch at a time into a
// new pack that is removed again when the import is cancelled, fails or stores nothing.
import {
  cleanupPartialPack,
  type PackNotice,
  errorMessage,
  packLog,
  addSamplePack,
  appendSamplesToPack,
  deleteSamplePack,
  updateSamplePack,
  OperationCancelledError,
  throwIfCancelled,
  type CancelToken,
} from '../../library';
import { AudioInputError, type LeftOutFile, leftOutFile } from '../../audio';
import {
  readPackWav,
  IMPORT_BATCH_SIZE,
  MAX_IMPORT_FILES,
  MAX_PACK_BYTES,
  type PackWav,
} from './packImportFiles';

const CAP_TEXT = '2.0 GB';

export interface FolderFile {
  name: string;
  size: number;
}

export interface FolderPlan {
  chosen: FolderFile[];
  notice: string | null;
}

/** The files of a folder that go into one pack, in listing order, and the notice to show. */
export function planFolderImport(files: FolderFile[], cap = MAX_PACK_BYTES): FolderPlan {
  const chosen: FolderFile[] = [];
  let dropped = 0;
  let total = 0;
  for (const file of files) {
    if (chosen.length >= MAX_IMPORT_FILES) break;
    if (total + file.size > cap) {
      dropped++;
      continue;
    }
    chosen.push(file);
    total += file.size;
  }
  const overCap = files.length - chosen.length - dropped;
  if (dropped === 0 && overCap === 0) return { chosen, notice: null };
  const parts = [
    `This folder has ${files.length} files; only the first ${chosen.length} will be imported.`,
  ];
  if (dropped > 0) parts.push(`${dropped} dropped to keep the pack under ${CAP_TEXT}.`);
  if (overCap > 0) parts.push(`Hard limit is ${MAX_IMPORT_FILES} files per pack.`);
  return { chosen, notice: parts.join('  ') };
}

export interface ImportItem {
  /** File name used in labels and log lines. */
  fileName: string;
  displayName: string;
  rootNote?: number;
  load(): Promise<Uint8Array>;
}

export interface ImportProgress {
  current: number;
  total: number;
  fileName?: string;
}

export interface ImportRun {
  kind: 'Folder' | 'Zip';
  packName: string;
  description: string;
  items: ImportItem[];
  token: CancelToken;
  onProgress?(progress: ImportProgress): void;
  /** Tells the user when a half-built pack could not be removed. */
  notify?: (notice: PackNotice) => void;
  cap?: number;
}

export interface ImportOutcome {
  /** The new pack, or null when nothing readable was stored (the pack is gone again). */
  packId: string | null;
  stored: number;
  leftOutForSize: number;
  /** Files that could not be read, read as audio or stored, each with its reason. */
  unreadable: LeftOutFile[];
}

const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** Files read ahead of the one being converted, so host round trips overlap the work. */
const READS_AHEAD = 4;
/** Converted audio held before it is stored, so a batch of long files stays in bounds. */
const PENDING_BYTES = 64 * 1024 * 1024;

interface Converted {
  item: ImportItem;
  wav: PackWav;
}

/** Starts each load a few files early; a failure surfaces only when its file is reached. */
function readAhead(items: ImportItem[]): (index: number) => Promise<Uint8Array> {
  const started = new Map<number, Promise<Uint8Array>>();
  const start = (index: number) => {
    if (index >= items.length || started.has(index)) return;
    const loading = Promise.resolve().then(() => items[index].load());
    loading.catch(() => undefined);
    started.set(index, loading);
  };
  return (index) => {
    for (let k = index; k < index + READS_AHEAD; k++) start(k);
    const loading = started.get(index)!;
    started.delete(index);
    return loading;
  };
}

/**
 * Creates the pack and stores every item that converts. Files are converted one at a time
 * and stored a batch per library write; when a batch cannot be stored its files are tried
 * one by one, so one bad file does not cost the others. A cancellation or failure removes
 * the half-built pack before it is raised.
 */
/** Packs an import of this run is filling: the start-up sweep leaves them alone. */
export const importsRunning = new Set<string>();

export async function importIntoNewPack(run: ImportRun): Promise<ImportOutcome> {
  const { kind, token, items } = run;
  const cap = run.cap ?? MAX_PACK_BYTES;
  let packId: string | null = null;
  const unreadable: LeftOutFile[] = [];
  // A file that cannot be read or stored is left out by name with its reason, never silently.
  const readFailed = (item: ImportItem, error: unknown) => {
    packLog('error', `${kind} import read failed for ${item.fileName}: ${errorMessage(error)}`);
    unreadable.push(leftOutFile(item.fileName, error));
  };
  const asSample = ({ item, wav }: Converted) => ({
    id: crypto.randomUUID(),
    name: item.displayName,
    audioData: wav.wav,
    sampleRate: wav.sampleRate,
    bitDepth: 16,
    channels: wav.channels,
    // a manifest's root note first, else the one the file carries
    ...((item.rootNote ?? wav.rootNote) !== undefined
      ? { rootNote: item.rootNote ?? wav.rootNote }
      : {}),
    sourceLabel: wav.sourceLabel,
  });
  /** Stores converted files; gives back those that landed. */
  const store = async (id: string, pending: Converted[]): Promise<Converted[]> => {
    if (pending.length === 0) return [];
    throwIfCancelled(token);
    let batchError: unknown = null;
    try {
      await appendSamplesToPack(id, pending.map(asSample));
    } catch (error) {
      batchError = error;
    }
    throwIfCancelled(token);
    if (batchError === null) return pending;
    if (pending.length === 1) {
      readFailed(pending[0].item, batchError);
      return [];
    }
    const landed: Converted[] = [];
    for (const one of pending) {
      throwIfCancelled(token);
      try {
        await appendSamplesToPack(id, [asSample(one)]);
        landed.push(one);
      } catch (error) {
        readFailed(one.item, error);
      }
      throwIfCancelled(token);
    }
    return landed;
  };
  try {
    throwIfCancelled(token);
    packId = (
      await addSamplePack({
        name: run.packName,
        description: run.description,
        samples: [],
        importing: true,
      })
    ).id;
    importsRunning.add(packId);
    let stored = 0;
    let bytes = 0;
    const storePending = async (id: string, pending: Converted[]) => {
      for (const { wav } of await store(id, pending)) {
        stored++;
        bytes += wav.wav.length;
      }
    };
    let leftOutForSize = 0;
    run.onProgress?.({ current: 0, total: items.length });
    for (let start = 0; start < items.length; start += IMPORT_BATCH_SIZE) {
      throwIfCancelled(token);
      const batch = items.slice(start, start + IMPORT_BATCH_SIZE);
      const read = readAhead(batch);
      let pending: Converted[] = [];
      let pendingBytes = 0;
      for (const [offset, item] of batch.entries()) {
        throwIfCancelled(token);
        run.onProgress?.({
          current: start + offset + 1,
          total: items.length,
          fileName: item.fileName,
        });
        try {
          const data = await read(offset);
          throwIfCancelled(token);
          let wav: PackWav;
          try {
            wav = await readPackWav(data, item.fileName);
          } catch (error) {
            if (!(error instanceof AudioInputError)) throw error;
            packLog('warn', `${kind} import skipped ${item.fileName}: parse or unsupported format`);
            unreadable.push(leftOutFile(item.fileName, error));
            continue;
          }
          if (bytes + pendingBytes + wav.wav.length > cap) {
            leftOutForSize++;
            continue;
          }
          pending.push({ item, wav });
          pendingBytes += wav.wav.length;
        } catch (error) {
          if (error instanceof OperationCancelledError) throw error;
          readFailed(item, error);
        }
        if (pendingBytes >= PENDING_BYTES) {
          await storePending(packId, pending);
          pending = [];
          pendingBytes = 0;
        }
      }
      await storePending(packId, pending);
      await nextTurn();
    }
    if (stored === 0) {
      importsRunning.delete(packId);
      await deleteSamplePack(packId);
      return { packId: null, stored, leftOutForSize, unreadable };
    }
    await updateSamplePack(packId, { importing: false });
    importsRunning.delete(packId);
    return { packId, stored, leftOutForSize, unreadable };
  } catch (error) {
    const cancelled = error instanceof OperationCancelledError;
    if (cancelled) packLog('info', `${kind} import cancelled; cleaning up partial pack`);
    if (packId) {
      importsRunning.delete(packId);
      await cleanupPartialPack({
        packId,
        packName: run.packName,
        logTag: 'SamplePacks',
        context: cancelled ? 'cancelled' : 'failed',
        notify: run.notify,
      });
    }
    throw error;
  }
}
