// Collecting the audio files of a drop: dropped files as they are, dropped folders walked
// recursively, anything that is not audio ignored.
import { isAudioFile } from '../../sample-editor';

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
    for (const child of batch) files.push(...(await collectEntry(child)));
  }
  return files;
}

async function collectEntry(entry: DropFileEntry): Promise<File[]> {
  if (entry.isDirectory) return readDirectoryEntries(entry);
  if (!entry.isFile) return [];
  const file = await fileOf(entry);
  return isAudioFile(file) ? [file] : [];
}

export async function collectDroppedAudioFiles(
  entries: readonly (DropFileEntry | null)[],
  plainFiles: readonly File[],
): Promise<File[]> {
  const real = entries.filter((e): e is DropFileEntry => e !== null);
  if (real.length === 0) return plainFiles.filter((file) => isAudioFile(file));
  const files: File[] = [];
  for (const entry of real) files.push(...(await collectEntry(entry)));
  return files;
}
