// The project part of a smart restore: each project archive of the backup written into its
// folder on the device with its pads pointed at the slots the samples landed in, paced, with a
// progress whose share of the whole restore's bytes only climbs.
import { isErrorOfKind, sessionLog } from '../../core';
import type { ParsedBackup } from '../../project-codec';
import {
  stopIfCancelled,
  type BackupConnection,
  type BackupDeviceInfo,
  type DeviceWorkControl,
  type ProgressSink,
} from '../operations/backupConnection';
import type { RestoreOptions } from './restoreTypes';
import { rewriteTarPadReferences } from './tarPadReferences';

const PROJECT_PAUSE_MS = 1000;

/** A project write that ended the restore, with how many projects were written before it. */
export class ProjectWriteStopped extends Error {
  constructor(
    readonly id: string,
    readonly done: number,
    override readonly cause: unknown,
  ) {
    super(`Project P${id} could not be written`);
  }
}

export async function restoreProjects(
  device: BackupDeviceInfo,
  connection: BackupConnection,
  backup: ParsedBackup,
  options: RestoreOptions,
  remap: Map<number, number>,
  run: {
    writes: number;
    totalItems: number;
    /** Bytes the restore wrote before its projects, and of the whole restore. */
    bytesBefore: number;
    totalBytes: number;
    report: ProgressSink;
    sleep: (ms: number) => Promise<void>;
    control: DeviceWorkControl;
  },
): Promise<{ restored: number; failed: string[]; references: number }> {
  const tally = { restored: 0, failed: [] as string[], references: 0 };
  if (backup.projects.size === 0) return tally;
  if (device.projectsFolderId === undefined) {
    console.warn('[SmartRestore] The device has no projects folder; projects were not restored');
    return tally;
  }
  const folders = await connection.listFiles(device.projectsFolderId).catch(() => []);
  let index = 0;
  let bytesDone = run.bytesBefore;
  for (const [ownId, tar] of backup.projects) {
    if (index > 0) await run.sleep(PROJECT_PAUSE_MS);
    const id = options.targetProject ?? ownId;
    const from = bytesDone;
    bytesDone += tar.length;
    run.report({
      phase: 'uploading',
      message: `Restoring project P${id}...`,
      currentItem: run.writes + index + 1,
      totalItems: run.totalItems,
      bytesProcessed: from,
      totalBytes: run.totalBytes,
    });
    index += 1;
    try {
      stopIfCancelled(run.control);
      const { tar: rewritten, changes } = rewriteTarPadReferences(tar, remap);
      for (const change of changes)
        sessionLog('info', `[SmartRestore] ${change.path}: sound ${change.from} -> ${change.to}`);
      tally.references += changes.length;
      const folder = folders.find((f) => f.isDirectory && f.name === id);
      await connection.writeProject(
        rewritten,
        id,
        device.projectsFolderId,
        folder?.nodeId ?? 0,
        (done: number) =>
          run.report({
            phase: 'uploading',
            message: `Restoring project P${id}...`,
            currentItem: run.writes + index,
            totalItems: run.totalItems,
            bytesProcessed: from + Math.min(done, tar.length),
            totalBytes: run.totalBytes,
          }),
      );
      tally.restored += 1;
    } catch (error) {
      if (run.control.signal?.aborted) throw new ProjectWriteStopped(id, tally.restored, error);
      // Without the device the other projects cannot be written either: the restore stops.
      if (isErrorOfKind(error, 'device-gone'))
        throw new ProjectWriteStopped(id, tally.restored, error);
      sessionLog('error', `[SmartRestore] Failed to restore project P${id}: ${String(error)}`);
      tally.failed.push(id);
    }
  }
  return tally;
}
