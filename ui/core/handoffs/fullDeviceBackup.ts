// A full device backup into the backup library, answering whether it completed. Offered by
// backup and restore; taken by the project sets' load, which backs the device up first. Given
// the device job that asks for it (a set load holding the device), the backup runs as a part
// of that job.
import { defineHandoff } from './handoff';

/** A device job holding the device's write gate, as tools hand it on to a part they run. */
export interface HeldDeviceJob {
  readonly id: number;
  readonly name: string;
}

export type RunFullDeviceBackup = (within?: HeldDeviceJob) => Promise<boolean>;

/** A hook giving the backup run for the connected device. */
export type UseFullDeviceBackup = () => RunFullDeviceBackup;

export const fullDeviceBackup = defineHandoff<UseFullDeviceBackup>('full device backup');
