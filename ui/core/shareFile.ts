// The one function through which every export hands a finished file to the user.
import {
  bytesToBase64,
  hostFs,
  isDesktopHost,
  saveDialog,
  shareFileNative,
  type DialogFilter,
} from '../host';
import { isIOS } from './platform';

export type ShareResult = 'saved' | 'cancelled' | 'downloaded' | 'shared';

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

export async function shareFile(
  data: Uint8Array | Blob,
  fileName: string,
  filters: DialogFilter[],
): Promise<ShareResult> {
  if (!isDesktopHost()) return browserDownload(data, fileName);
  const bytes = data instanceof Blob ? new Uint8Array(await data.arrayBuffer()) : data;
  if (isIOS) {
    await shareFileNative({
      filename: fileName,
      dataBase64: bytesToBase64(bytes),
      mimeType: mimeTypeFor(fileName),
    });
    return 'shared';
  }
  try {
    const path = await saveDialog({ defaultPath: fileName, filters });
    if (!path) return 'cancelled';
    await hostFs.writeFile(path, bytes);
    return 'saved';
  } catch (error) {
    console.error('Saving through the host failed; falling back to a browser download:', error);
  }
  return browserDownload(bytes, fileName);
}
