// What backup and restore need of the device connection, the device descriptor, progress
// records, and the cancel check made between device requests.
import type { DeviceOperations } from '../../device';
import type { ProjectDeviceConnection } from '../../project-codec';

export interface BackupConnection extends ProjectDeviceConnection {
  getFileMetadata(
    nodeId: number,
  ): ReturnType<NonNullable<ProjectDeviceConnection['getFileMetadata']>>;
  /** The device's conditional delete: the slot must hold the sound the caller saw. */
  deleteSound: DeviceOperations['deleteSound'];
  /** The device's conditional settings write: the slot must hold the sound the caller saw. */
  writeSoundSettings: DeviceOperations['writeSoundSettings'];
}

export interface BackupDeviceInfo {
  model: string;
  serial: string;
  soundsFolderId: number;
  projectsFolderId?: number;
  sku?: string;
  version?: string;
}

export type BackupPhase =
  'preparing' | 'downloading' | 'archiving' | 'uploading' | 'deleting' | 'clearing' | 'complete';

export interface BackupProgress {
  phase: BackupPhase;
  message: string;
  currentItem?: number;
  totalItems?: number;
  bytesProcessed?: number;
  totalBytes?: number;
}

export type ProgressSink = (progress: BackupProgress) => void;

/** Pacing and cancelling of device work; tests pass a sleep that does not wait. */
export interface DeviceWorkControl {
  signal?: AbortSignal;
  sleep?: (ms: number) => Promise<void>;
}

export const CANCELLED_TEXT = 'Cancelled';

/**
 * A cancel that stopped work after it had changed the device: the text names what was done, what
 * was not and how to finish. `loopPointsDroppedSlots` are the backup slots of written sounds that
 * lost their loop points before it stopped.
 */
export class CancelledWork extends Error {
  override name = 'CancelledWork';
  constructor(
    message: string,
    readonly done: number,
    readonly total: number,
    readonly loopPointsDroppedSlots: number[] = [],
  ) {
    super(message);
  }
}

export const wasCancelled = (control: DeviceWorkControl | undefined): boolean =>
  control?.signal?.aborted === true;

/** Called before each device request: a cancelled operation sends nothing more. */
export function stopIfCancelled(control: DeviceWorkControl | undefined): void {
  if (control?.signal?.aborted) throw new Error(CANCELLED_TEXT);
}

export const defaultSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
