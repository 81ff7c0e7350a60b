// What the backup library says of a device's backups: the newest one and the operation that
// is running. Offered by backup and restore; taken by the device information page and the
// shell's backup reminder. Without it the build has no backups, and nothing shows one.
import { defineHandoff } from './handoff';

export interface BackupSummary {
  createdAt: number;
}

/** 'idle', 'backup' while a backup runs, or the name of another running operation. */
export type BackupOperation = 'idle' | 'backup' | string;

export interface DeviceBackups {
  /** The device's newest backup in the library, or null. */
  latest(serial: string): Promise<BackupSummary | null>;
  /** A hook giving the running backup operation. */
  useOperation(): BackupOperation;
}

export const deviceBackups = defineHandoff<DeviceBackups>('device backups');
