// Writes a file made piece by piece through a temporary the host makes beside it: the host
// creates the temporary exclusively, under a name only it gives, and notes it until it is
// settled; the pieces go there and it is renamed over the file once complete. A failure
// removes that temporary and nothing else, so the file and everything beside it (a user's
// own "<name>.partial" among them) stay as they were.
import { hostFs, type FileHandle, type TemporaryFile } from '../../host';

/** The host's file calls a write through a temporary makes. */
export type TemporaryFs = Pick<typeof hostFs, 'openTemporaryBeside' | 'rename' | 'remove'>;
export type WritePiece = (piece: Uint8Array) => Promise<void>;
/** Makes the file, handing each piece to `write` (and waiting for it) before making the next. */
export type MakeFile = (write: WritePiece) => Promise<void>;

/** The most bytes one write to the host carries. */
export const SAVE_PIECE = 1024 * 1024;

/** Writes all of `piece` to the open file, however much each call takes. */
export async function writeAllOf(file: FileHandle, piece: Uint8Array, path: string, at = 0) {
  let done = 0;
  while (done < piece.length) {
    const n = await file.write(piece.subarray(done));
    if (!n) throw new Error(`Zero-byte write at offset ${at + done} (${path})`);
    done += n;
  }
}

/** Fills a temporary the host made beside `path` and renames it over `path`; on failure removes it. */
export async function fillTemporary(
  temporary: TemporaryFile,
  path: string,
  make: MakeFile,
  fs: TemporaryFs = hostFs,
  pieceSize = SAVE_PIECE,
): Promise<void> {
  let open = true;
  try {
    let at = 0;
    await make(async (piece) => {
      for (let start = 0; start < piece.length; start += pieceSize) {
        const part = piece.subarray(start, start + pieceSize);
        await writeAllOf(temporary.file, part, path, at);
        at += part.length;
      }
    });
    open = false;
    await temporary.file.close();
    await fs.rename(temporary.path, path);
  } catch (error) {
    if (open) await temporary.file.close().catch(() => undefined);
    await fs.remove(temporary.path).catch(() => undefined);
    throw error;
  }
}

export async function writeThroughTemporary(
  path: string,
  make: MakeFile,
  fs: TemporaryFs = hostFs,
  pieceSize = SAVE_PIECE,
): Promise<void> {
  await fillTemporary(await fs.openTemporaryBeside(path), path, make, fs, pieceSize);
}
