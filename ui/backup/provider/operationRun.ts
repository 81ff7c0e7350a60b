// One running backup operation as its steps see it, the names operations go by where others
// wait for them, and what a cancelled one tells the user it did.
import { errorText } from '../../core';
import type { DeviceJob } from '../../device';
import {
  CANCELLED_TEXT,
  type BackupConnection,
  type BackupDeviceInfo,
  type BackupProgress,
  type DeviceWorkControl,
} from '../operations/backupConnection';

export type BackupOperation =
  | 'idle'
  | 'backup'
  | 'restore'
  | 'clearSamples'
  | 'clearProject'
  | 'clearProjects'
  | 'factoryReset';

export interface Run {
  operation: Exclude<BackupOperation, 'idle'>;
  jobName: string;
  connection: BackupConnection;
  device: BackupDeviceInfo;
  control: DeviceWorkControl;
  report: (progress: BackupProgress) => void;
  abort: AbortController;
  job: DeviceJob | null;
  /** The last progress message, also the ones reported after a cancel. */
  last: string;
  /** What the operation said it did as it completed (its "complete" report), if it did. */
  finished: BackupProgress | null;
}

/** How each operation is named where another screen has to wait for it or is refused. */
export const JOB_NAMES: Record<Exclude<BackupOperation, 'idle'>, string> = {
  backup: 'the backup',
  restore: 'the restore',
  clearSamples: 'the sample clearing',
  clearProject: 'the project clearing',
  clearProjects: 'the project clearing',
  factoryReset: 'the factory reset',
};

/**
 * The other operations' cancelled outcomes an operation makes untrue once it wrote or completed:
 * a factory reset leaves nothing of what a stopped clearing or restore said is on the device.
 */
export const SUPERSEDES: Record<Exclude<BackupOperation, 'idle'>, readonly string[]> = {
  backup: [],
  restore: [],
  clearSamples: [JOB_NAMES.restore, JOB_NAMES.factoryReset],
  clearProject: [JOB_NAMES.restore, JOB_NAMES.factoryReset],
  clearProjects: [JOB_NAMES.restore, JOB_NAMES.factoryReset],
  factoryReset: [JOB_NAMES.clearSamples, JOB_NAMES.clearProjects, JOB_NAMES.restore],
};

const capital = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

/**
 * What a cancelled operation did, from how its work settled: the stopped work's own count, that
 * nothing changed when it stopped before its first change, or that it finished all the same.
 */
export function cancelOutcome(run: Run, settled: { error: unknown } | null): string {
  const name = capital(run.jobName);
  if (!settled) return `${name} finished before it could stop. ${run.last}`;
  const message = errorText(settled.error, '');
  if (message && message !== CANCELLED_TEXT) return message;
  return run.operation === 'backup'
    ? `${name} was cancelled: nothing was saved, and the device was not changed.`
    : `${name} was cancelled before it changed anything on the device.`;
}
