import { sessionLog } from '../../core/diagnostics/sessionLog';
import {
  buildFileGetDataMessage,
  buildFileGetInitMessage,
  buildFilePutInitMessage,
  PutDataWriter,
  type AudioInfo,
} from '../protocol/builders';
import { packedBlockSize } from '../protocol/commands';
import { classifyDeviceError, formatDeviceError } from '../protocol/deviceErrors';
import {
  parseFileGetDataResponse,
  parseFileGetInitResponse,
  parseFilePutInitResponse,
} from '../protocol/parsers';
import type { SampleMetadata } from '../metadata/sampleMetadata';
import type { DeviceLink, DownloadResult, ProgressCallback } from './ConnectedDevice';
import { readFileMetadata, sendMetadata } from './metadataOps';

const PUT_DATA_OVERHEAD = 18;

export interface RawUpload {
  bytes: Uint8Array;
  name: string;
  parentNodeId: number;
  fileId: number;
  onProgress?: ProgressCallback;
  isProject: boolean;
  metadata?: SampleMetadata | null;
  /** Audio information for the opening request; by default taken from the metadata. */
  audioInfo?: AudioInfo | null;
  onOpenFailed?: (error: unknown) => void;
  onOpened?: (assignedFileId: number) => void;
  /**
   * Asked with the target's record, read just before the closing chunk that makes the device
   * keep the upload; false withdraws it (see `WriteWithdrawnError`).
   */
  closeIf?: (current: SampleMetadata | null) => boolean;
}

/**
 * A write withdrawn just before its destructive request (an upload's closing chunk, a record
 * write) because the slot no longer held what the caller expected: nothing was written, and the
 * device keeps what the slot holds (`current`, its record read just before).
 */
export class WriteWithdrawnError extends Error {
  override name = 'WriteWithdrawnError';
  constructor(
    readonly fileId: number,
    readonly current: SampleMetadata | null,
  ) {
    super(`The write to ${fileId} was withdrawn: the slot holds another sound now.`);
  }
}

export function isWriteWithdrawn(error: unknown): error is WriteWithdrawnError {
  return error instanceof Error && error.name === 'WriteWithdrawnError';
}

function audioInfoOf(metadata: SampleMetadata | null | undefined): AudioInfo | null {
  if (!metadata) return null;
  return { channels: metadata.channels as number, samplerate: metadata.samplerate as number };
}

/** Opens the upload, sends the bytes in chunks, writes the metadata and restarts the file session. */
export async function uploadRaw(link: DeviceLink, upload: RawUpload): Promise<number> {
  const { bytes, metadata } = upload;
  const audioInfo = upload.audioInfo !== undefined ? upload.audioInfo : audioInfoOf(metadata);
  let assigned: number | null;
  try {
    const initReply = await link.request(
      buildFilePutInitMessage(
        upload.fileId,
        upload.parentNodeId,
        bytes.length,
        upload.name,
        audioInfo,
        upload.isProject,
      ),
    );
    assigned = parseFilePutInitResponse(initReply);
  } catch (error) {
    upload.onOpenFailed?.(error);
    throw error;
  }
  if (assigned === null) throw new Error('Failed to initialize upload');
  const fileId = assigned;
  upload.onOpened?.(fileId);

  const chunkBytes = packedBlockSize(link.chunkSize, PUT_DATA_OVERHEAD);
  // A refused chunk ends the upload there: the device keeps the slot as it was, so the
  // metadata (and with it the new name) must not follow.
  const writer = new PutDataWriter(chunkBytes);
  const sendChunk = async (index: number, start: number, end: number) => {
    const info = classifyDeviceError(await link.request(writer.message(index, bytes, start, end)));
    if (!info) return;
    const formatted = formatDeviceError(info);
    sessionLog(
      'error',
      `[Device] Upload chunk refused: fileId=${fileId}, chunk=${index}, ${formatted}`,
    );
    throw new Error(`Upload failed: ${formatted}`);
  };
  let index = 0;
  for (let offset = 0; offset < bytes.length; offset += chunkBytes, index++) {
    const end = Math.min(offset + chunkBytes, bytes.length);
    await sendChunk(index, offset, end);
    upload.onProgress?.(end, bytes.length);
  }
  if (upload.closeIf) {
    // the device keeps the bytes only on the closing chunk: what the slot holds is read first,
    // so a sound recorded into it during the transfer is not written over
    const current = await readFileMetadata(link, fileId);
    if (!upload.closeIf(current)) {
      sessionLog('warn', `[Device] Upload withdrawn before its closing chunk: fileId=${fileId}`);
      await link.initializeFileSession();
      throw new WriteWithdrawnError(fileId, current);
    }
  }
  await sendChunk(index, 0, 0);

  if (metadata) await sendMetadata(link, fileId, metadata);
  await link.initializeFileSession();
  return fileId;
}

/** Page cap scaled to the file: 50,000 up to 2.5 MB, growing to the u16 limit. */
export function downloadPageCap(size: number): number {
  return Math.min(Math.max(Math.ceil(size / 100) * 2, 50_000), 65_535);
}

function downloadFailure(message: string, logLine: string): Error {
  sessionLog('error', logLine);
  return new Error(message);
}

/**
 * Fetches a whole file. The result holds exactly the announced size: bytes a device
 * sends past it are dropped, and a download that ends short is an error.
 */
export async function downloadWhole(
  link: DeviceLink,
  fileId: number,
  onProgress?: ProgressCallback,
  signal?: AbortSignal,
): Promise<DownloadResult> {
  const init = parseFileGetInitResponse(await link.request(buildFileGetInitMessage(fileId, 0)));
  if (!init) {
    throw downloadFailure(
      'Failed to initialize download - invalid response',
      `[Device] Download init failed: fileId=${fileId}, invalid response`,
    );
  }
  const { size } = init;
  sessionLog('info', `[Device] Download init: fileId=${fileId}, size=${size}`);
  const cap = downloadPageCap(size);
  const data = new Uint8Array(size);
  let received = 0;
  let page = 0;
  while (received < size) {
    if (signal?.aborted) {
      sessionLog(
        'warn',
        `[Device] Download aborted: fileId=${fileId}, page=${page}, ${received}/${size} bytes`,
      );
      throw new DOMException('Download aborted', 'AbortError');
    }
    const reply = parseFileGetDataResponse(await link.request(buildFileGetDataMessage(page)));
    if (!reply) {
      throw downloadFailure(
        `Failed to receive chunk ${page}`,
        `[Device] Download chunk failed: fileId=${fileId}, page=${page}, ${received}/${size} bytes`,
      );
    }
    if (reply.data.length === 0) {
      throw downloadFailure(
        `Download stalled at page ${page}: received empty chunk (${received}/${size} bytes)`,
        `[Device] Download stalled: fileId=${fileId}, page=${page}, ${received}/${size} bytes`,
      );
    }
    const kept = Math.min(reply.data.length, size - received);
    data.set(reply.data.subarray(0, kept), received);
    received += kept;
    page++;
    onProgress?.(received, size);
    if (page > cap) {
      throw downloadFailure(
        `Download exceeded page limit (${cap}) at ${received}/${size} bytes. The file may be corrupted.`,
        `[Device] Download page limit: fileId=${fileId}, page=${page}, ${received}/${size} bytes`,
      );
    }
  }
  sessionLog('info', `[Device] Download complete: fileId=${fileId}, bytes=${received}`);
  return { data, filename: init.filename, size };
}
