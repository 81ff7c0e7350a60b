// Saves a file that is made piece by piece without holding it whole: on the desktop the pieces
// go to a partial twin beside the chosen file, which is renamed over it once complete (the
// chosen file is never left half-written); elsewhere the pieces are gathered and downloaded.
import { hostFs, isDesktopHost, saveDialog, type DialogFilter } from '../host';
import { errorText } from './errors';
import { isIOS } from './platform';
import { shareFile, type ShareResult } from './shareFile';
import { fileNameOfPath } from './fileNames';

/** The twin the host lets a page write beside a file picked for saving. */
export const PARTIAL_SUFFIX = '.partial';
/** The most bytes one write to the host carries. */
export const SAVE_PIECE = 1024 * 1024;

export type WritePiece = (piece: Uint8Array) => Promise<void>;
/** Makes the file, handing each piece to `write` (and waiting for it) before making the next. */
export type MakeFile = (write: WritePiece) => Promise<void>;

const isAbort = (error: unknown) => error instanceof Error && error.name === 'AbortError';

/** Writes the pieces to `<path>.partial` and renames it over `path`; on failure removes it. */
export async function writeThroughPartial(path: string, make: MakeFile): Promise<void> {
  const partial = `${path}${PARTIAL_SUFFIX}`;
  try {
    await hostFs.writeFile(partial, new Uint8Array(0));
    await make(async (piece) => {
      for (let at = 0; at < piece.length; at += SAVE_PIECE)
        await hostFs.writeFile(partial, piece.subarray(at, at + SAVE_PIECE), { append: true });
    });
    await hostFs.rename(partial, path);
  } catch (error) {
    await hostFs.remove(partial).catch(() => undefined);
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
    await writeThroughPartial(path, make);
    return 'saved';
  }
  // No file layer here: the browser's download (or the share sheet) takes the file whole.
  const pieces: Uint8Array[] = [];
  await make(async (piece) => void pieces.push(piece.slice()));
  return shareFile(new Blob(pieces as BlobPart[]), fileName, filters);
}
