// What every backup screen sees of the one backup and restore state, and what the state needs
// from the app: the device connection, its write gate, saving files and the backup library.
import type { DeviceJob, DeviceJobOptions } from '../../device';
import type { BackupGaps, DamagedMember, ParsedBackup } from '../../project-codec';
import type {
  BackupConnection,
  BackupDeviceInfo,
  BackupProgress,
} from '../operations/backupConnection';
import type { RestorePreview } from '../restore/restoreTypes';
import type { FullBackupToKeep, SaveFile } from './backupCopy';
import type { BackupOperation } from './operationRun';

/** A full backup the device could not give whole: the user keeps or discards it. */
export interface PartialBackup {
  filename: string;
  sizeBytes: number;
  gaps: BackupGaps;
}

export interface BackupState {
  operation: BackupOperation;
  progress: BackupProgress | null;
  pendingRestore: ParsedBackup | null;
  restorePreview: RestorePreview | null;
  error: string | null;
  partialBackup: PartialBackup | null;
  /**
   * A loaded backup with damaged members: nothing is loaded for restore until the user chooses
   * to restore everything else (`restoreEverythingElse`).
   */
  damagedBackup: { damaged: DamagedMember[] } | null;
  /** What the last cancelled operation did before it stopped, until dismissed or the next start. */
  stopped: string | null;
  /**
   * The error, when a restore ended with it: the restore's own card shows it, where the user
   * started the restore, instead of the top of the page.
   */
  restoreError: string | null;
}

/** The device held for one operation: the connection that writes while it holds the gate. */
export interface HeldDevice {
  connection: BackupConnection;
  job: DeviceJob;
}

/** Holds the device's write gate while `work` runs (refused while another job holds it). */
export type HoldDevice = <T>(
  name: string,
  work: (held: HeldDevice) => Promise<T>,
  options: DeviceJobOptions,
) => Promise<T>;

/** A running device job an operation runs inside, as a part of it (a set load's backup). */
export type WithinJob = DeviceJobOptions['within'];

export interface BackupControllerDeps {
  connection: () => BackupConnection | null;
  /** The device's write gate; without it (tests of one tool alone) nothing else writes anyway. */
  holdDevice?: HoldDevice;
  /** The connected device's descriptor; throws the refusal text when there is none. */
  describe: () => Promise<BackupDeviceInfo>;
  pauseCacheSync: () => void;
  resumeCacheSync: () => void;
  saveFile: SaveFile;
  /** Keeps a full backup in the app's backup library; absent where there is none (a browser). */
  saveToLibrary?: (backup: FullBackupToKeep) => Promise<void>;
  sleep?: (ms: number) => Promise<void>;
}

export const INITIAL_BACKUP_STATE: BackupState = {
  operation: 'idle',
  progress: null,
  pendingRestore: null,
  restorePreview: null,
  error: null,
  partialBackup: null,
  damagedBackup: null,
  stopped: null,
  restoreError: null,
};
