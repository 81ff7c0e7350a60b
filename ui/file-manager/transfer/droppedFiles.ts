// Files dropped on or picked for a slot: which are taken (what the audio input reads, by name),
// folders read recursively, the order (by file name), where each goes, and the text for those
// not taken; the bytes a slot is sent (a PCM WAV of one or two channels).
import {
  AUDIO_ACCEPT,
  AUDIO_FORMAT_NAMES,
  type LeftOutFile,
  NOT_AUDIO_REASON,
  deviceSlotWav,
  isAudioFileName,
  ownedArrayBuffer,
} from '../../audio';
import type { NumberRange } from '../../device';

export const UPLOAD_ACCEPT = AUDIO_ACCEPT;

export const isAcceptedAudioFile = (name: string) => isAudioFileName(name);

export const UNSUPPORTED_UPLOAD_TEXT = `Unsupported file format. Supported: ${AUDIO_FORMAT_NAMES}`;
export const NO_AUDIO_DROPPED_TEXT = `No supported audio files found. Supported: ${AUDIO_FORMAT_NAMES}`;

/**
 * What a slot is sent for a file: a WAV the device upload reads as it is passes unchanged;
 * anything else (float, surround, AIFF, FLAC, MP3, Ogg, Opus, M4A) is read by the audio input
 * and written as 16-bit PCM of at most two channels, its device record and root note kept.
 */
export async function slotUploadBytes(bytes: ArrayBuffer, fileName: string): Promise<ArrayBuffer> {
  const given = new Uint8Array(bytes);
  const ready = await deviceSlotWav(given, fileName);
  return ready === given ? bytes : ownedArrayBuffer(ready);
}

interface EntryLike {
  isFile: boolean;
  isDirectory: boolean;
  name: string;
}
interface FileEntryLike extends EntryLike {
  file(ok: (file: File) => void, fail: (error: unknown) => void): void;
}
interface DirectoryEntryLike extends EntryLike {
  createReader(): {
    readEntries(ok: (entries: EntryLike[]) => void, fail: (e: unknown) => void): void;
  };
}

/** Every accepted file under a folder entry; entries are read in batches until one is empty. */
export async function readDirectoryFiles(
  directory: DirectoryEntryLike,
  leftOut?: LeftOutFile[],
): Promise<File[]> {
  const reader = directory.createReader();
  const files: File[] = [];
  for (;;) {
    const batch = await new Promise<EntryLike[]>((ok, fail) => reader.readEntries(ok, fail));
    if (batch.length === 0) return files;
    for (const entry of batch) files.push(...(await filesOfEntry(entry, leftOut)));
  }
}

async function filesOfEntry(entry: EntryLike, leftOut?: LeftOutFile[]): Promise<File[]> {
  if (entry.isDirectory) return readDirectoryFiles(entry as DirectoryEntryLike, leftOut);
  if (!entry.isFile) return [];
  if (!isAcceptedAudioFile(entry.name)) {
    // a folder's hidden files are not the user's to hear about
    if (!entry.name.startsWith('.'))
      leftOut?.push({ filename: entry.name, reason: NOT_AUDIO_REASON });
    return [];
  }
  const file = await new Promise<File>((ok, fail) => (entry as FileEntryLike).file(ok, fail));
  return [file];
}

/**
 * The accepted files of a drop, folders included, sorted by file name; those not taken go to
 * `leftOut` with their reason.
 */
export async function collectDroppedFiles(
  transfer: DataTransfer,
  leftOut?: LeftOutFile[],
): Promise<File[]> {
  const files: File[] = [];
  const items = transfer.items ? Array.from(transfer.items) : [];
  if (items.length > 0) {
    // entries must be taken before the first await: the drop's items go stale after it
    const taken = items
      .filter((item) => item.kind === 'file')
      .map((item) => ({
        entry: item.webkitGetAsEntry?.() as EntryLike | null,
        file: item.getAsFile(),
      }));
    for (const { entry, file } of taken) {
      if (entry) files.push(...(await filesOfEntry(entry, leftOut)));
      else if (file && isAcceptedAudioFile(file.name)) files.push(file);
      else if (file) leftOut?.push({ filename: file.name, reason: NOT_AUDIO_REASON });
    }
  } else {
    for (const f of Array.from(transfer.files)) {
      if (isAcceptedAudioFile(f.name)) files.push(f);
      else leftOut?.push({ filename: f.name, reason: NOT_AUDIO_REASON });
    }
  }
  return files.sort((a, b) => a.name.localeCompare(b.name));
}

export type DropPlan = { error: string } | { items: { file: File; targetSlot: number }[] };

/** Where each file of a drop on `slot` goes, or why the drop is refused. */
export function planFileDrop(
  files: File[],
  slot: number,
  soundsFolderKnown: boolean,
  /** The slots the connected model has. */
  range: NumberRange,
): DropPlan {
  if (files.length === 0) return { error: NO_AUDIO_DROPPED_TEXT };
  if (slot + files.length - 1 > range.last)
    return {
      error: `Cannot upload ${files.length} files starting at slot ${slot}. Would exceed slot ${range.last}.`,
    };
  if (!soundsFolderKnown)
    return { error: 'Sounds folder not discovered. Please reload files first.' };
  return { items: files.map((file, i) => ({ file, targetSlot: slot + i })) };
}
