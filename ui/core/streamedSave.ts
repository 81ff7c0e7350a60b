// Saves a file that is made piece by piece without holding it whole: on the desktop the pieces
// go to a temporary the host makes beside the chosen file, which is renamed over it once
// complete (the chosen file is never left half-written, and no other file beside it is
// touched); elsewhere the pieces are gathered and downloaded.
import { isDesktopHost, saveDialog, type DialogFilter } from '../host';
import { errorText } from './errors';
import { isIOS } from './platform';
import { shareFile, type ShareResult } from './shareFile';
import { fileNameOfPath } from './fileNames';
import { writeThroughTemporary, type MakeFile } from './temporaryWrite';

export { SAVE_PIECE, type WritePiece } from './temporaryWrite';

const isAbort = (error: unknown) => error instanceof Error && error.name === 'AbortError';

/** Saves what `make` writes at `path` through the host's temporary; a failure names the file. */
export async function saveThroughTemporary(path: string, make: MakeFile): Promise<void> {
  try {
    await writeThroughTemporary(path, make);
  } catch (error) {
    if (isAbort(error)) throw error;
    const name = fileNameOfPath(path);
    throw new Error(
      `${name} was not saved: ${errorText(error, 'an unknown error')}. Nothing was changed at ${path}. ` +
        'Check that the folder is writable and has free space, then export again.',
      { cause: error },
    );
  }
}

/**
 * Asks where to save `fileName` and writes it there piece by piece. Answers "cancelled" when
 * the user backs out of the dialog; an abort from `make` (an `AbortError`) is passed on.
 */
export async function saveStreamed(
  fileName: string,
  filters: DialogFilter[],
  make: MakeFile,
): Promise<ShareResult> {
  if (isDesktopHost() && !isIOS) {
    const path = await saveDialog({ defaultPath: fileName, filters });
    if (!path) return 'cancelled';
    await saveThroughTemporary(path, make);
    return 'saved';
  }
  // No file layer here: the browser's download (or the share sheet) takes the file whole.
  const pieces: Uint8Array[] = [];
  await make(async (piece) => void pieces.push(piece.slice()));
  return shareFile(new Blob(pieces as BlobPart[]), fileName, filters);
}
