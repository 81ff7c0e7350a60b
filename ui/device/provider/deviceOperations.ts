// The file operations pages call, over whichever link is connected: each notes device
// activity first, and the ones a lost connection must not outlive report it.
import type { DownloadResult, ProgressCallback, StorageInfo } from '../connection/ConnectedDevice';
import type { DeviceConnectionLink } from '../connection/DeviceConnectionLink';
import type { SampleMetadata } from '../metadata/sampleMetadata';
import { ROOT_FOLDER_NODE_ID } from '../protocol/commands';
import type { DeviceFileEntry, GroupDump } from '../protocol/parsers';

export const LISTING_PAGE_LIMIT = 100;

/** Every page of a folder, up to the page limit. */
export async function readFolder(
  link: DeviceConnectionLink,
  nodeId: number,
): Promise<DeviceFileEntry[]> {
  const entries: DeviceFileEntry[] = [];
  for (let page = 0; ; page++) {
    const batch = await link.listFiles(nodeId, page);
    if (batch.length === 0) break;
    entries.push(...batch);
    if (page + 1 > LISTING_PAGE_LIMIT) {
      console.warn(`Reached page limit (${LISTING_PAGE_LIMIT}), stopping pagination`);
      break;
    }
  }
  return entries;
}

/** The node id of the root's "sounds" folder, or none. */
export async function findSoundsFolder(link: DeviceConnectionLink): Promise<number | null> {
  const root = await link.listFiles(ROOT_FOLDER_NODE_ID, 0);
  return root.find((e) => e.isDirectory && e.name.toLowerCase() === 'sounds')?.nodeId ?? null;
}

export interface OperationsHost {
  /** The connected link: the real connection or the simulated device. */
  link(): DeviceConnectionLink | null;
  noteActivity(): void;
  /** An operation on `link` failed; the host decides whether that was a lost connection. */
  onFailure(link: DeviceConnectionLink, error: unknown): void;
}

export type DeviceOperations = ReturnType<typeof createDeviceOperations>;

export function createDeviceOperations(host: OperationsHost) {
  /**
   * Notes activity and runs the operation on the connected link. With `watchLoss` its
   * failure is reported to the host (which tells a lost connection from a refusal)
   * before it goes on to the caller.
   */
  const run = async <T>(
    op: (link: DeviceConnectionLink) => Promise<T>,
    { watchLoss = false, logMissing = false } = {},
  ): Promise<T> => {
    const link = host.link();
    if (!link) {
      if (logMissing)
        console.error('[DeviceConnectionContext] No device connected - deviceRef.current is null');
      throw new Error('No device connected');
    }
    host.noteActivity();
    try {
      return await op(link);
    } catch (error) {
      if (watchLoss) host.onFailure(link, error);
      throw error;
    }
  };
  const guarded = <T>(op: (link: DeviceConnectionLink) => Promise<T>, logMissing = false) =>
    run(op, { watchLoss: true, logMissing });
  const plain = <T>(op: (link: DeviceConnectionLink) => Promise<T>, logMissing = false) =>
    run(op, { logMissing });

  return {
    listFiles: (nodeId = ROOT_FOLDER_NODE_ID): Promise<DeviceFileEntry[]> =>
      guarded((l) => readFolder(l, nodeId)),
    dumpGroup: (group: number): Promise<GroupDump | null> => plain((l) => l.dumpGroup(group)),
    getFileMetadata: (fileId: number): Promise<SampleMetadata | null> =>
      guarded((l) => l.getFileMetadata(fileId)),
    setFileMetadata: (fileId: number, metadata: SampleMetadata): Promise<void> =>
      guarded((l) => l.setFileMetadata(fileId, metadata)),
    renameSlot: (fileId: number, name: string): Promise<void> =>
      plain((l) => l.renameSlot(fileId, name)),
    deleteFile: (fileId: number): Promise<void> => guarded((l) => l.deleteFile(fileId)),
    playFile: (fileId: number): Promise<void> => guarded((l) => l.startPlayback(fileId)),
    auditionSlot: (fileId: number): Promise<void> => plain((l) => l.auditionSlot(fileId)),
    stopPlayback: (fileId: number): Promise<void> => guarded((l) => l.stopPlayback(fileId)),
    uploadFile: (...args: Parameters<DeviceConnectionLink['uploadFile']>): Promise<number> =>
      plain((l) => l.uploadFile(...args), true),
    uploadRawFile: (...args: Parameters<DeviceConnectionLink['uploadRawFile']>): Promise<number> =>
      guarded((l) => l.uploadRawFile(...args), true),
    downloadFile: (fileId: number, onProgress?: ProgressCallback): Promise<DownloadResult> =>
      guarded((l) => l.downloadFile(fileId, onProgress), true),
    getStorageInfo: (): Promise<StorageInfo | null> => plain((l) => l.getStorageInfo()),
  };
}
