// Collecting the files of a drop: dropped files as they are, dropped folders walked
// recursively (hidden files in them passed over). The batch names every file that is not audio
// when it adds them; the audio-only list is what the queue takes.
import { isAudioFile } from '../../audio';

export interface DropFileEntry {
  isFile: boolean;
  isDirectory: boolean;
  name: string;
  file?(success: (file: File) => void, failure?: (error: unknown) => void): void;
  createReader?(): {
    readEntries(success: (entries: DropFileEntry[]) => void, failure?: (e: unknown) => void): void;
  };
}

const fileOf = (entry: DropFileEntry) =>
  new Promise<File>((resolve, reject) => entry.file?.(resolve, reject));

/** Every entry of a folder: the reader hands them out in batches until one comes back empty. */
export async function readDirectoryEntries(entry: DropFileEntry): Promise<File[]> {
  const reader = entry.createReader?.();
  if (!reader) return [];
  const files: File[] = [];
  for (;;) {
    const batch = await new Promise<DropFileEntry[]>((resolve, reject) =>
      reader.readEntries(resolve, reject),
    );
    if (batch.length === 0) break;
    for (const child of batch) files.push(...(await collectEntry(child, true)));
  }
  return files;
}

async function collectEntry(entry: DropFileEntry, inFolder = false): Promise<File[]> {
  if (entry.isDirectory) return readDirectoryEntries(entry);
  if (!entry.isFile || (inFolder && entry.name.startsWith('.'))) return [];
  return [await fileOf(entry)];
}

/** Every file of a drop, in entry order: the dropped ones and those in dropped folders. */
export async function collectDroppedFiles(
  entries: readonly (DropFileEntry | null)[],
  plainFiles: readonly File[],
): Promise<File[]> {
  const real = entries.filter((e): e is DropFileEntry => e !== null);
  if (real.length === 0) return [...plainFiles];
  const files: File[] = [];
  for (const entry of real) files.push(...(await collectEntry(entry)));
  return files;
}

export async function collectDroppedAudioFiles(
  entries: readonly (DropFileEntry | null)[],
  plainFiles: readonly File[],
): Promise<File[]> {
  return (await collectDroppedFiles(entries, plainFiles)).filter((file) => isAudioFile(file));
}
