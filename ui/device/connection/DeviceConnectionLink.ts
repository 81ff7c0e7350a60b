// What the connection provider needs of a connected device: its description and every
// file operation. The real connection and the simulated device both implement it, so
// the provider runs one code path whichever stands behind it.
import type { SampleMetadata } from '../metadata/sampleMetadata';
import type { DeviceFileEntry, GroupDump } from '../protocol/parsers';
import type {
  ConnectedDevice,
  DownloadResult,
  ProgressCallback,
  StorageInfo,
} from './ConnectedDevice';
import type { WavSource } from './wavUpload';

/** What a caller may ask of a raw upload beyond its bytes. */
export interface UploadOptions {
  /**
   * Asked with the target's record just before the closing chunk; false withdraws the upload
   * and it fails with `WriteWithdrawnError`, the slot as it was. A simulated device, which
   * nothing else writes, may ignore it.
   */
  closeIf?: (current: SampleMetadata | null) => boolean;
}

/** What a caller may ask of a delete. */
export interface DeleteOptions {
  /**
   * Asked with the file's record, read just before the delete in the same sequence of requests;
   * false withdraws it and it fails with `WriteWithdrawnError`, the file as it was.
   */
  deleteIf?: (current: SampleMetadata | null) => boolean;
}

/** What a caller may ask of a record write beyond the record. */
export interface MetadataWriteOptions {
  /**
   * Makes the record to write from the one the device gives just before the write (once the
   * file session is open); null withdraws the write, which fails with `WriteWithdrawnError`.
   */
  basedOn?: (current: SampleMetadata | null) => SampleMetadata | null;
}

export interface DeviceConnectionLink {
  /** Whether its sounds belong in the sample cache (a simulated device has no real audio). */
  readonly cachesSamples: boolean;
  getConnectedDevice(): ConnectedDevice | null;
  disconnect(): void;
  listFiles(parentNodeId?: number, page?: number): Promise<DeviceFileEntry[]>;
  getFileMetadata(fileId: number): Promise<SampleMetadata | null>;
  setFileMetadata(
    fileId: number,
    metadata: SampleMetadata,
    options?: MetadataWriteOptions,
  ): Promise<void>;
  renameSlot(fileId: number, newName: string): Promise<void>;
  deleteFile(fileId: number, options?: DeleteOptions): Promise<void>;
  startPlayback(fileId: number): Promise<void>;
  auditionSlot(fileId: number): Promise<void>;
  stopPlayback(fileId: number): Promise<void>;
  uploadFile(
    file: WavSource,
    parentNodeId: number,
    fileId?: number,
    onProgress?: ProgressCallback,
    nameOverride?: string,
  ): Promise<number>;
  uploadRawFile(
    bytes: Uint8Array,
    name: string,
    parentNodeId: number,
    fileId?: number,
    onProgress?: ProgressCallback,
    isProject?: boolean,
    metadata?: SampleMetadata | null,
    options?: UploadOptions,
  ): Promise<number>;
  downloadFile(
    fileId: number,
    onProgress?: ProgressCallback,
    signal?: AbortSignal,
  ): Promise<DownloadResult>;
  getStorageInfo(): Promise<StorageInfo | null>;
  dumpGroup(group: number): Promise<GroupDump | null>;
}
