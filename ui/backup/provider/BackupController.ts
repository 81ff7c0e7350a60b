// The one backup and restore state every screen sees: one operation at a time, its progress,
// the loaded backup with its preview, the last error, and cancelling between device requests.
// Each operation holds the device's write gate for its whole run.
import { errorText, Listeners, sessionLog } from '../../core';
import { noDeviceError, type DeviceJob, type DeviceJobEnd } from '../../device';
import { getBackupInfo } from '../../project-codec';
import type { ParsedBackup } from '../../project-codec';
import { damagedText } from '../../project-codec';
import type {
  BackupConnection,
  BackupDeviceInfo,
  BackupProgress,
  DeviceWorkControl,
} from '../operations/backupConnection';
import {
  backupFullDevice,
  clearAllProjectsOnDevice,
  clearAllSamples,
  clearDeviceProject,
  factoryResetDevice,
  type BackupContents,
} from '../operations/deviceBackups';
import {
  backupAllProjects,
  backupProjectWithSamples,
  findProjectSampleSlots,
} from '../operations/projectBackups';
import { exportAllSamples } from '../operations/sampleExport';
import { analyzeRestore, executeSmartRestore, summariseRestore } from '../restore/smartRestore';
import { loadBackupForRestore, withoutDamaged } from '../../project-codec';
import { runRestoreChecks, type RestoreChecks } from '../restore/restoreChecks';
import { restoreOutcomeText } from '../restore/restoreOutcome';
import type { RestoreOptions, RestorePreview } from '../restore/restoreTypes';
import { storeFullBackup, type StoredBackup } from './backupCopy';
import { incompleteBackupText, projectsLeftOutText } from './backupTexts';
import {
  INITIAL_BACKUP_STATE,
  type BackupControllerDeps,
  type BackupState,
  type WithinJob,
} from './backupState';
import {
  cancelOutcome,
  JOB_NAMES,
  SUPERSEDES,
  type BackupOperation,
  type Run,
} from './operationRun';

export type { BackupOperation };
export type { BackupControllerDeps, BackupState } from './backupState';

const PREVIEW_KEEP_MS = 15000;

function needsProjectsFolder(device: BackupDeviceInfo): void {
  if (device.projectsFolderId === undefined) throw new Error('Projects folder not found on device');
}

/** The slots a failed restore's error says lost their loop points before it stopped. */
const loopsLostBy = (error: unknown): number[] => {
  const slots = (error as { loopPointsDroppedSlots?: unknown } | null)?.loopPointsDroppedSlots;
  return Array.isArray(slots) ? (slots as number[]) : [];
};

export class BackupController {
  private finished: BackupProgress | null = null;
  private state: BackupState = INITIAL_BACKUP_STATE;
  private readonly listeners = new Listeners();
  private abort: AbortController | null = null;
  /** Device jobs this state ran, told apart from other tools' when they end. */
  private readonly ownJobs = new Set<number>();
  private clearTimer: ReturnType<typeof setTimeout> | null = null;
  private partialKept: {
    blob: Blob;
    filename: string;
    contents: BackupContents;
    device: BackupDeviceInfo;
    alsoExport: boolean;
  } | null = null;
  /** The damaged backup held until the user chooses to restore everything else. */
  private damagedKept: ParsedBackup | null = null;
  /** Backup slots of the loaded backup that lost loop points, over all its restore runs. */
  private loopsLost = new Set<number>();

  constructor(private readonly deps: BackupControllerDeps) {}

  getState = (): BackupState => this.state;

  subscribe = this.listeners.subscribe;

  private set(patch: Partial<BackupState>): void {
    this.state = { ...this.state, ...patch };
    this.listeners.notify();
  }

  /**
   * Claims the state for `operation` (at once, so a second start meanwhile is refused), then
   * holds the device's write gate while `work` runs. A refusal, by this state, the gate or the
   * device check, leaves the state as it was.
   */
  private async hold<T>(
    operation: Exclude<BackupOperation, 'idle'>,
    message: string,
    within: WithinJob,
    work: (run: Run) => Promise<T>,
    jobName = JOB_NAMES[operation],
  ): Promise<T> {
    if (this.state.operation !== 'idle') throw new Error('Operation already in progress');
    const before = this.state;
    this.set({
      operation,
      progress: { phase: 'preparing', message },
      error: null,
      stopped: null,
      restoreError: null,
    });
    // from this moment a cancel reaches the run, also one made while it is still starting
    const abort = new AbortController();
    this.abort = abort;
    const undo = () =>
      this.set({
        operation: 'idle',
        progress: before.progress,
        error: before.error,
        stopped: before.stopped,
      });
    const hold = this.deps.holdDevice;
    if (!hold) return work(await this.begin(operation, jobName, abort, null, null, undo));
    let started = false;
    try {
      return await hold(
        jobName,
        async (held) => {
          started = true;
          this.ownJobs.add(held.job.id);
          return work(await this.begin(operation, jobName, abort, held.connection, held.job, undo));
        },
        { within, onCancel: () => this.cancelOperation(), supersedes: SUPERSEDES[operation] },
      );
    } catch (error) {
      if (!started) undo();
      throw error;
    }
  }

  private async begin(
    operation: Exclude<BackupOperation, 'idle'>,
    jobName: string,
    abort: AbortController,
    held: BackupConnection | null,
    job: DeviceJob | null,
    undo: () => void,
  ): Promise<Run> {
    let device: BackupDeviceInfo;
    let connection: BackupConnection | null;
    try {
      device = await this.deps.describe();
      connection = this.deps.connection();
      if (!connection) throw noDeviceError();
    } catch (error) {
      undo();
      throw error;
    }
    sessionLog('info', `[Backup] ${operation} started`);
    const control: DeviceWorkControl = { signal: abort.signal, sleep: this.deps.sleep };
    const report = (progress: BackupProgress) => {
      run.last = progress.message;
      if (progress.phase === 'complete') run.finished = progress;
      if (abort.signal.aborted) return;
      this.set({ progress });
      job?.report({
        message: progress.message,
        ...(progress.totalItems
          ? { done: progress.currentItem ?? 0, total: progress.totalItems }
          : {}),
      });
    };
    const run: Run = {
      operation,
      jobName,
      connection: held ?? connection,
      device,
      control,
      report,
      abort,
      job,
      last: '',
      finished: null,
    };
    return run;
  }

  /**
   * A cancelled operation has settled: what it did is kept for the screen, handed to the job bar
   * (which tells it wherever the user is) and logged; a loaded backup's preview is read again.
   */
  private async stoppedBy(run: Run, settled: { error: unknown } | null): Promise<void> {
    const text = cancelOutcome(run, settled);
    sessionLog('info', `[Backup] ${run.operation} cancelled: ${text}`);
    this.set({ stopped: text });
    run.job?.conclude(text);
    await this.refreshRestorePreview();
  }

  /** Runs one device operation from start to its idle end; true when it succeeded. */
  private run(
    operation: Exclude<BackupOperation, 'idle'>,
    message: string,
    fallback: string,
    work: (run: Run) => Promise<void>,
    options: {
      pauseSync?: boolean;
      precheck?: (device: BackupDeviceInfo) => void;
      within?: WithinJob;
      jobName?: string;
    } = {},
  ): Promise<boolean> {
    return this.hold(
      operation,
      message,
      options.within,
      async (run) => {
        try {
          options.precheck?.(run.device);
        } catch (error) {
          this.set({ operation: 'idle', progress: null });
          throw error;
        }
        if (options.pauseSync) this.deps.pauseCacheSync();
        let settled: { error: unknown } | null = null;
        try {
          await work(run);
          sessionLog('info', `[Backup] ${operation} completed`);
          this.finished = run.finished;
          if (!run.abort.signal.aborted) this.set({ operation: 'idle', progress: null });
          return true;
        } catch (error) {
          settled = { error };
          run.job?.fellShort();
          return this.fail(error, fallback, run.abort);
        } finally {
          if (options.pauseSync) this.deps.resumeCacheSync();
          if (run.abort.signal.aborted) await this.stoppedBy(run, settled);
          // what the device holds now is what a loaded backup's preview compares with
          else if (options.pauseSync) await this.refreshRestorePreview();
        }
      },
      options.jobName,
    );
  }

  private fail(error: unknown, fallback: string, abort: AbortController): false {
    const message = errorText(error, '') || fallback;
    sessionLog('error', `[Backup] Operation failed: ${message}`);
    if (!abort.signal.aborted) this.set({ operation: 'idle', progress: null, error: message });
    return false;
  }

  /**
   * A full backup into the library (and to disk when asked or when there is no library). A backup
   * the device could not give whole is held back and reported as a failure naming what is
   * missing: the user then keeps it, marked partial, or discards it.
   */
  backupDevice = async (
    options: {
      alsoExport?: boolean;
      within?: WithinJob;
      /** Told where the backup went once it is stored (and its copy, when one was asked). */
      onStored?: (stored: StoredBackup) => void;
    } = {},
  ): Promise<boolean> => {
    this.dropPartialBackup();
    const done: { stored?: StoredBackup } = {};
    const ok = await this.run(
      'backup',
      'Starting backup...',
      'Backup failed',
      async (run) => {
        const { blob, filename, contents, gaps, mismatched } = await backupFullDevice(
          run.device,
          run.connection,
          run.report,
          run.control,
        );
        if (gaps) {
          this.partialKept = {
            blob,
            filename,
            contents,
            device: run.device,
            alsoExport: options.alsoExport ?? false,
          };
          this.set({ partialBackup: { filename, sizeBytes: blob.size, gaps } });
          throw new Error(incompleteBackupText(gaps, mismatched));
        }
        const keep = { blob, filename, device: run.device, contents };
        done.stored = await storeFullBackup(this.deps, keep, options.alsoExport ?? false);
      },
      { within: options.within },
    );
    if (ok && done.stored) options.onStored?.(done.stored);
    return ok;
  };

  /** Saves the held partial backup, marked partial; true when kept (`onStored` hears where). */
  keepPartialBackup = async (onStored?: (stored: StoredBackup) => void): Promise<boolean> => {
    const held = this.partialKept;
    if (!held) return false;
    let stored: StoredBackup;
    try {
      stored = await storeFullBackup(this.deps, { ...held, partial: true }, held.alsoExport);
    } catch (error) {
      this.set({ error: errorText(error, 'Could not save the partial backup') });
      return false;
    }
    // its only copy cancelled, where there is no library, keeps nothing: it stays held
    if (!stored.inLibrary && stored.copy.kind !== 'delivered') return false;
    this.dropPartialBackup();
    this.set({ error: null });
    onStored?.(stored);
    return true;
  };

  discardPartialBackup = (): void => {
    this.dropPartialBackup();
    this.set({ error: null });
  };

  private dropPartialBackup(): void {
    this.partialKept = null;
    if (this.state.partialBackup) this.set({ partialBackup: null });
  }

  backupProjectSamples = (projectId: string): Promise<boolean> =>
    this.run(
      'backup',
      `Reading project P${projectId} data...`,
      'Backup failed',
      async (run) => {
        const slots = await findProjectSampleSlots(
          run.connection,
          run.device.projectsFolderId!,
          projectId,
          run.device.soundsFolderId,
          run.control,
        );
        if (slots.length === 0) throw new Error(`Project P${projectId} has no samples assigned`);
        run.report({
          phase: 'preparing',
          message: `Found ${slots.length} samples in project P${projectId}...`,
        });
        const { blob, filename } = await backupProjectWithSamples(
          run.device,
          run.connection,
          projectId,
          slots,
          run.report,
          run.control,
        );
        // a cancelled save is a quiet end: nothing was kept, nothing is claimed
        await this.deps.saveFile(blob, filename);
      },
      { precheck: needsProjectsFolder },
    );

  backupProjects = (): Promise<boolean> =>
    this.run(
      'backup',
      'Starting projects backup...',
      'Projects backup failed',
      async (run) => {
        const { blob, filename, projectCount, failed } = await backupAllProjects(
          run.device,
          run.connection,
          run.report,
          run.control,
        );
        const outcome = await this.deps.saveFile(blob, filename);
        if (failed.length > 0) throw new Error(projectsLeftOutText(failed, projectCount, outcome));
      },
      { precheck: needsProjectsFolder, jobName: 'the projects backup' },
    );

  exportSamples = (): Promise<boolean> =>
    this.run(
      'backup',
      'Starting sample export...',
      'Export failed',
      async (run) => {
        const { blob, filename } = await exportAllSamples(
          run.device,
          run.connection,
          run.report,
          run.control,
        );
        await this.deps.saveFile(blob, filename);
      },
      { jobName: 'the sample export' },
    );

  clearSamples = (): Promise<boolean> =>
    this.run(
      'clearSamples',
      'Clearing all samples...',
      'Clear samples failed',
      async (run) =>
        void (await clearAllSamples(run.device, run.connection, run.report, run.control)),
      { pauseSync: true },
    );

  clearSingleProject = (projectId: string): Promise<boolean> =>
    this.run(
      'clearProject',
      `Clearing project ${projectId}...`,
      'Clear project failed',
      async (run) =>
        void (await clearDeviceProject(
          run.device,
          run.connection,
          projectId,
          run.report,
          run.control,
        )),
      { pauseSync: true },
    );

  clearAllProjects = (): Promise<boolean> =>
    this.run(
      'clearProjects',
      'Clearing all projects...',
      'Clear all projects failed',
      async (run) =>
        void (await clearAllProjectsOnDevice(run.device, run.connection, run.report, run.control)),
      { pauseSync: true },
    );

  performFactoryReset = (): Promise<boolean> =>
    this.run(
      'factoryReset',
      'Starting factory reset...',
      'Factory reset failed',
      async (run) =>
        void (await factoryResetDevice(run.device, run.connection, run.report, run.control)),
      { pauseSync: true },
    );

  loadBackupFile = async (file: Blob): Promise<void> => {
    this.set({
      error: null,
      restoreError: null,
      pendingRestore: null,
      restorePreview: null,
      damagedBackup: null,
    });
    this.damagedKept = null;
    this.loopsLost = new Set();
    try {
      const info = await getBackupInfo(file);
      if (!info.isValid) throw new Error(info.error || 'Invalid backup file');
      const backup = await loadBackupForRestore(file, undefined, { setAsideDamaged: true });
      const connection = this.deps.connection();
      if (!connection) throw noDeviceError();
      const device = await this.deps.describe();
      const checks = runRestoreChecks(backup, device);
      if (checks.damaged.length > 0) {
        // Nothing is loaded: the damaged members are named, and the rest waits for the user.
        this.damagedKept = backup;
        this.set({
          error: damagedText(checks.damaged),
          damagedBackup: { damaged: checks.damaged },
        });
        return;
      }
      this.set({
        pendingRestore: backup,
        restorePreview: await this.preview(backup, device, connection, checks),
      });
    } catch (error) {
      this.set({ error: errorText(error, 'Failed to load backup file') });
    }
  };

  /**
   * The user chose to restore everything but the damaged members: the rest is loaded with its
   * preview, so what will change is shown before anything is written.
   */
  restoreEverythingElse = async (): Promise<void> => {
    const held = this.damagedKept;
    const damaged = this.state.damagedBackup?.damaged;
    if (!held || !damaged) throw new Error('No damaged backup is waiting to be restored');
    try {
      const connection = this.deps.connection();
      if (!connection) throw noDeviceError();
      const device = await this.deps.describe();
      const rest = withoutDamaged(held, damaged);
      const preview = await this.preview(rest, device, connection);
      this.damagedKept = null;
      this.loopsLost = new Set();
      this.set({ pendingRestore: rest, restorePreview: preview, damagedBackup: null, error: null });
    } catch (error) {
      this.set({ error: errorText(error, 'Failed to load backup file') });
    }
  };

  private async preview(
    backup: ParsedBackup,
    device: BackupDeviceInfo,
    connection: BackupConnection,
    checks?: RestoreChecks,
  ): Promise<RestorePreview> {
    const preview = await summariseRestore(device, connection, backup);
    preview.analysis = await analyzeRestore(backup, device, connection);
    preview.checks = checks ?? runRestoreChecks(backup, device);
    return preview;
  }

  /**
   * Reads the device again for the loaded backup's preview, so its counts say what is left to do
   * (after a restore that stopped part-way, or once the device is back). A failure keeps the
   * preview as it was.
   */
  refreshRestorePreview = async (): Promise<void> => {
    const backup = this.state.pendingRestore;
    if (!backup || this.state.operation !== 'idle') return;
    try {
      const connection = this.deps.connection();
      if (!connection) return;
      const preview = await this.preview(backup, await this.deps.describe(), connection);
      if (this.state.pendingRestore === backup && this.state.operation === 'idle')
        this.set({ restorePreview: preview });
    } catch (error) {
      sessionLog('warn', `[Backup] Could not refresh the restore preview: ${errorText(error, '')}`);
    }
  };

  executeRestore = async (options: RestoreOptions = {}): Promise<boolean> => {
    if (this.state.operation !== 'idle') throw new Error('Operation already in progress');
    const backup = this.state.pendingRestore;
    if (!backup) throw new Error('No backup loaded for restore');
    return this.hold('restore', 'Starting restore...', undefined, (run) =>
      this.restore(run, backup, options),
    );
  };

  private restore = async (
    run: Run,
    backup: ParsedBackup,
    options: RestoreOptions,
  ): Promise<boolean> => {
    const analysis = this.state.restorePreview?.analysis;
    this.deps.pauseCacheSync();
    try {
      const result = await executeSmartRestore(
        run.device,
        run.connection,
        backup,
        {
          ...options,
          approvedOverwrite: options.approvedOverwrite ?? analysis?.withOverwrite.reviewed,
          approvedDeviceSerial: options.approvedDeviceSerial ?? analysis?.deviceSerial,
          // Only the user's choice to restore everything else loads a backup with damage.
          restoreWithoutDamaged: (backup.damaged?.length ?? 0) > 0,
        },
        run.report,
        run.control,
      );
      for (const slot of result.loopPointsDroppedSlots) this.loopsLost.add(slot);
      if (run.abort.signal.aborted) {
        await this.stoppedBy(run, null);
        return true;
      }
      // What failed or was recorded over comes back by restoring again: the backup stays loaded.
      const projectsAgain = result.projectsFailed > 0;
      const again =
        projectsAgain ||
        (result.settingsLeftSlots?.length ?? 0) > 0 ||
        (result.settingsOnTakeSlots?.length ?? 0) > 0;
      if (again) run.job?.fellShort();
      this.set({
        operation: 'idle',
        pendingRestore: again ? backup : null,
        // the preview of what was to do is no longer true once it is done: it goes with the
        // backup, and one that stays loaded is read again below
        ...(again ? {} : { restorePreview: null }),
        progress: { phase: 'complete', message: restoreOutcomeText(result, this.loopsLost.size) },
        error: projectsAgain
          ? `${result.projectsFailed} ${result.projectsFailed === 1 ? 'project' : 'projects'} failed to restore (${result.failedProjects.map((id) => `P${id}`).join(', ')}). Samples were restored successfully. Restore again to write the missing ${result.projectsFailed === 1 ? 'project' : 'projects'}.`
          : this.state.error,
      });
      if (projectsAgain) this.set({ restoreError: this.state.error });
      if (again) await this.refreshRestorePreview();
      this.cancelTimer();
      this.clearTimer = setTimeout(() => this.set({ progress: null }), PREVIEW_KEEP_MS);
      return true;
    } catch (error) {
      run.job?.fellShort();
      for (const slot of loopsLostBy(error)) this.loopsLost.add(slot);
      const failed = this.fail(error, 'Restore failed', run.abort);
      if (!run.abort.signal.aborted) this.set({ restoreError: this.state.error });
      // What is left to do is read from the device again (the old counts are no longer true).
      if (run.abort.signal.aborted) await this.stoppedBy(run, { error });
      else await this.refreshRestorePreview();
      return failed;
    } finally {
      this.deps.resumeCacheSync();
    }
  };

  private cancelTimer(): void {
    if (this.clearTimer) clearTimeout(this.clearTimer);
    this.clearTimer = null;
  }

  cancelRestore = (): void => {
    this.abort?.abort();
    this.cancelTimer();
    this.damagedKept = null;
    this.loopsLost = new Set();
    this.set({
      operation: 'idle',
      progress: null,
      pendingRestore: null,
      restorePreview: null,
      damagedBackup: null,
    });
  };

  cancelOperation = (): void => {
    this.abort?.abort();
    this.cancelTimer();
    this.set({ operation: 'idle', progress: null });
  };

  clearError = (): void => this.set({ error: null, restoreError: null });

  clearStopped = (): void => this.set({ stopped: null });

  /** What the last operation that ran to its end said it did, once: the screen tells it. */
  takeFinished = (): BackupProgress | null => {
    const said = this.finished;
    this.finished = null;
    return said;
  };

  /**
   * A device job ended. When another tool's job wrote to the device while a backup is loaded,
   * its preview (what would be uploaded, skipped or replaced) is worked out again.
   */
  jobEnded = async (end: DeviceJobEnd): Promise<void> => {
    if (this.ownJobs.delete(end.id) || end.writes === 0) return;
    await this.refreshRestorePreview();
  };
}
