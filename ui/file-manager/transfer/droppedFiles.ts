// Files dropped on or picked for a slot: which are taken (audio by extension), folders read
// recursively, the order (by file name), and where each goes.
import { MAX_SAMPLE_SLOT } from '../../device';

const ACCEPTED = /\.(wav|aiff|aif|mp3)$/i;
export const UPLOAD_ACCEPT = '.wav,.aiff,.aif,.mp3,audio/wav,audio/aiff,audio/mpeg';

export const isAcceptedAudioFile = (name: string) => ACCEPTED.test(name);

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
export async function readDirectoryFiles(directory: DirectoryEntryLike): Promise<File[]> {
  const reader = directory.createReader();
  const files: File[] = [];
  for (;;) {
    const batch = await new Promise<EntryLike[]>((ok, fail) => reader.readEntries(ok, fail));
    if (batch.length === 0) return files;
    for (const entry of batch) files.push(...(await filesOfEntry(entry)));
  }
}

async function filesOfEntry(entry: EntryLike): Promise<File[]> {
  if (entry.isDirectory) return readDirectoryFiles(entry as DirectoryEntryLike);
  if (!entry.isFile || !isAcceptedAudioFile(entry.name)) return [];
  const file = await new Promise<File>((ok, fail) => (entry as FileEntryLike).file(ok, fail));
  return [file];
}

/** The accepted files of a drop, folders included, sorted by file name. */
export async function collectDroppedFiles(transfer: DataTransfer): Promise<File[]> {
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
      if (entry) files.push(...(await filesOfEntry(entry)));
      else if (file && isAcceptedAudioFile(file.name)) files.push(file);
    }
  } else {
    files.push(...Array.from(transfer.files).filter((f) => isAcceptedAudioFile(f.name)));
  }
  return files.sort((a, b) => a.name.localeCompare(b.name));
}

export type DropPlan = { error: string } | { items: { file: File; targetSlot: number }[] };

/** Where each file of a drop on `slot` goes, or why the drop is refused. */
export function planFileDrop(files: File[], slot: number, soundsFolderKnown: boolean): DropPlan {
  if (files.length === 0)
    return { error: 'No supported audio files found. Supported: WAV, AIFF, MP3' };
  if (slot + files.length - 1 > MAX_SAMPLE_SLOT)
    return {
      error: `Cannot upload ${files.length} files starting at slot ${slot}. Would exceed slot ${MAX_SAMPLE_SLOT}.`,
    };
  if (!soundsFolderKnown)
    return { error: 'Sounds folder not discovered. Please reload files first.' };
  return { items: files.map((file, i) => ({ file, targetSlot: slot + i })) };
}
