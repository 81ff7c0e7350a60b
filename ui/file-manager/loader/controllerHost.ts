// What the file manager controller's parts share: its state, the device operations, and the
// narrow view of the controller they work through.
import type { CachedFileEntry, DeviceConnectionApi } from '../../device';

/** The text of a failure, or `fallback` when it has none: the page's one error text. */

export type DeviceOps = Pick<
  DeviceConnectionApi,
  | 'listFiles'
  | 'getFileMetadata'
  | 'downloadFile'
  | 'deleteSound'
  | 'writeSound'
  | 'writeWav'
  | 'readSlotRecord'
  | 'renameSound'
  | 'playFile'
  | 'stopPlayback'
>;

export interface DownloadProgress {
  current: number;
  total: number;
  label?: string;
}

export interface FileManagerState {
  serial: string | null;
  product: string | null;
  files: CachedFileEntry[];
  soundsFolderId: number | null;
  isLoading: boolean;
  isSyncing: boolean;
  isLoadingMetadata: boolean;
  error: string | null;
  recycleBinCount: number;
  playingSlot: number | null;
  bufferingSlot: number | null;
  download: DownloadProgress | null;
  /** Text shown on the row a restore is writing into. */
  restoring: { slot: number; text: string } | null;
  /** Slot number (as text) → ids of the device projects using it; null until known. */
  projectUsage: Record<string, string[]> | null;
  /** The rows come from the demo device: shown, never written. */
  demo: boolean;
}

export const INITIAL_FILE_MANAGER_STATE: FileManagerState = {
  serial: null,
  product: null,
  files: [],
  soundsFolderId: null,
  isLoading: false,
  isSyncing: false,
  isLoadingMetadata: false,
  error: null,
  recycleBinCount: 0,
  playingSlot: null,
  bufferingSlot: null,
  download: null,
  restoring: null,
  projectUsage: null,
  demo: false,
};

/** Plays a finished WAV on the computer; resolves once playback has started. */
export interface ComputerPreview {
  play(wav: Uint8Array, onEnded: () => void): Promise<number>;
  stop(): void;
}

export type PlaybackLocation = 'device' | 'computer';

/** The controller as its parts see it: its state, the device, the clock. */
export interface ControllerHost {
  getState(): FileManagerState;
  /** Changes the state; a change that changes nothing draws nothing. */
  update(change: Partial<FileManagerState>): void;
  /** The device operations: while the page holds the device, those of its job. */
  ops(): DeviceOps;
  /** The connection's own operations, for reads that never write. */
  readOps(): DeviceOps;
  /** The device is connected (the demo rows count as connected here). */
  deviceConnected(): boolean;
  now(): number;
  rowOf(slot: number): CachedFileEntry | undefined;
}
