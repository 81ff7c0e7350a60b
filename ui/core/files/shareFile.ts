// The one function through which every export hands a finished file to the user. On the
// desktop it answers "saved" only once the bytes are on the disk: a cancelled dialog answers
// "cancelled", and a dialog or a write that fails throws `SaveFailedError` saying what failed
// and what to do. The desktop host keeps no page downloads, so a failed save never turns into
// one there.
import {
  bytesToBase64,
  hostFs,
  isDesktopHost,
  saveDialog,
  shareFileNative,
  type DialogFilter,
} from '../../host';
import { errorKind, errorText, KindedError } from '../diagnostics/errors';
import { fileNameOfPath } from './fileNames';
import { isIOS } from '../settings/platform';

export type ShareResult = 'saved' | 'cancelled' | 'downloaded' | 'shared';

/** Where a file went: the outcome and, once saved on the desktop, the path the user chose. */
export interface Delivery {
  outcome: ShareResult;
  path?: string;
}

/** A save that did not reach the disk; its text says what failed, that nothing changed, what to do. */
export class SaveFailedError extends KindedError {
  constructor(message: string, options: { cause: unknown }) {
    super(errorKind(options.cause), message);
    this.name = 'SaveFailedError';
    this.cause = options.cause;
  }
}

/** The failure of a write to `path`: the chosen file is as it was (writes go through a rename). */
export function notSavedError(path: string, error: unknown): SaveFailedError {
  return new SaveFailedError(
    `${fileNameOfPath(path)} was not saved: ${errorText(error, 'an unknown error')}. Nothing was changed at ${path}. ` +
      'Check that the folder is writable and has free space, then export again.',
    { cause: error },
  );
}

/** The failure of the save dialog itself: nothing was asked, so nothing was written. */
export function dialogFailedError(fileName: string, error: unknown): SaveFailedError {
  return new SaveFailedError(
    `${fileName} was not saved: the save dialog could not be opened (${errorText(error, 'an unknown error')}), so nothing was written. ` +
      'Export again; if the dialog still does not open, restart Tamblewick.',
    { cause: error },
  );
}

const MIME_BY_EXTENSION: Record<string, string> = {
  wav: 'audio/wav',
  mid: 'audio/midi',
  midi: 'audio/midi',
  zip: 'application/zip',
  pak: 'application/octet-stream',
  ppak: 'application/octet-stream',
  png: 'image/png',
};

export function mimeTypeFor(fileName: string): string {
  const dot = fileName.lastIndexOf('.');
  if (dot < 0) return 'application/octet-stream';
  return MIME_BY_EXTENSION[fileName.slice(dot + 1).toLowerCase()] ?? 'application/octet-stream';
}

// A Blob goes to the download as it is (the new Blob only names its type), never read back
function browserDownload(data: Uint8Array | Blob, fileName: string): ShareResult {
  const blob = new Blob([data as BlobPart], { type: mimeTypeFor(fileName) });
  const url = URL.createObjectURL(blob);
  try {
    const link = document.createElement('a');
    link.href = url;
    link.download = fileName;
    document.body.appendChild(link);
    link.click();
    link.remove();
  } finally {
    URL.revokeObjectURL(url);
  }
  return 'downloaded';
}

/**
 * Hands a finished file to the user: the desktop's save dialog (the chosen path comes back),
 * the share sheet on iOS, a download in a browser. `title` names the dialog.
 */
export async function deliverFile(
  data: Uint8Array | Blob,
  fileName: string,
  filters: DialogFilter[],
  options: { title?: string } = {},
): Promise<Delivery> {
  if (!isDesktopHost()) return { outcome: browserDownload(data, fileName) };
  const bytes = data instanceof Blob ? new Uint8Array(await data.arrayBuffer()) : data;
  if (isIOS) {
    await shareFileNative({
      filename: fileName,
      dataBase64: bytesToBase64(bytes),
      mimeType: mimeTypeFor(fileName),
    });
    return { outcome: 'shared' };
  }
  let path: string | null;
  try {
    path = await saveDialog({
      ...(options.title ? { title: options.title } : {}),
      defaultPath: fileName,
      filters,
    });
  } catch (error) {
    throw dialogFailedError(fileName, error);
  }
  if (!path) return { outcome: 'cancelled' };
  try {
    await hostFs.writeFile(path, bytes);
  } catch (error) {
    throw notSavedError(path, error);
  }
  return { outcome: 'saved', path };
}

export async function shareFile(
  data: Uint8Array | Blob,
  fileName: string,
  filters: DialogFilter[],
): Promise<ShareResult> {
  return (await deliverFile(data, fileName, filters)).outcome;
}
