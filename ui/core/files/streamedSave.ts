// Saves a file that is made piece by piece without holding it whole: on the desktop the pieces
// go to a temporary the host makes beside the chosen file, which is renamed over it once
// complete (the chosen file is never left half-written, and no other file beside it is
// touched); elsewhere the pieces are gathered and downloaded.
import { isDesktopHost, saveDialog, type DialogFilter } from '../../host';
import { isIOS } from '../settings/platform';
import { dialogFailedError, notSavedError, shareFile, type Delivery } from './shareFile';
import { writeThroughTemporary, type MakeFile } from './temporaryWrite';

export { SAVE_PIECE, type WritePiece } from './temporaryWrite';

const isAbort = (error: unknown) => error instanceof Error && error.name === 'AbortError';

/** Saves what `make` writes at `path` through the host's temporary; a failure names the file. */
export async function saveThroughTemporary(path: string, make: MakeFile): Promise<void> {
  try {
    await writeThroughTemporary(path, make);
  } catch (error) {
    if (isAbort(error)) throw error;
    throw notSavedError(path, error);
  }
}

/**
 * Asks where to save `fileName` and writes it there piece by piece. Answers "cancelled" when
 * the user backs out of the dialog, and with the path the user chose once saved on the
 * desktop; an abort from `make` (an `AbortError`) is passed on.
 */
export async function saveStreamed(
  fileName: string,
  filters: DialogFilter[],
  make: MakeFile,
): Promise<Delivery> {
  if (isDesktopHost() && !isIOS) {
    let path: string | null;
    try {
      path = await saveDialog({ defaultPath: fileName, filters });
    } catch (error) {
      throw dialogFailedError(fileName, error);
    }
    if (!path) return { outcome: 'cancelled' };
    await saveThroughTemporary(path, make);
    return { outcome: 'saved', path };
  }
  // No file layer here: the browser's download (or the share sheet) takes the file whole.
  const pieces: Uint8Array[] = [];
  await make(async (piece) => void pieces.push(piece.slice()));
  return { outcome: await shareFile(new Blob(pieces as BlobPart[]), fileName, filters) };
}
