// `StemsStore`: the one owner of the stem service's status, pack operations, the running
// separation and its result. It lives for the whole run of the UI, so a split started on the
// stem splitter screen keeps going, and is announced, while the user works in other tools.
import { notifications } from '@mantine/notifications';
import { appAnalytics, errorKind, errorText, Listeners } from '../core';
import { debugLog } from '../device';
import { invokeStems, onHostEvent, type UnlistenFn } from '../host';
import { notWaiting, progressed, separationFailure, stoppedState } from './jobOutcome';
import { forgetKeptResult, keepResult, readRecord, removeRecord, writeRecord } from './keptRecords';
import { classifyStemsModelError, describeStemsError, formatStemsMeasurement } from './naming';
import {
  RUNNING_JOB_KEY,
  RunningJobFile,
  usableRunningJob,
  type RunningJobRecord,
} from './runningJob';
import { buildStemsResult, isSavedToLibrary } from './stemsResult';
import { markJobOfThisRun, stopCause, stoppedNotice, unmarkJobOfThisRun } from './stopCause';
export { RUNNING_JOB_KEY } from './runningJob';
import type {
  SeparationResult,
  StemsCatalogueModel,
  StemsDraft,
  StemsModelStatus,
  StemsResult,
  StemsStoreState,
} from './types';

const emptyDraft = (): StemsDraft => ({
  sourcePath: null,
  sourceName: null,
  sourceDuration: null,
  region: null,
  selectedModel: null,
});

const initialState = (): StemsStoreState => ({
  modelStatus: null,
  modelStatusFailed: false,
  importing: false,
  downloading: null,
  saving: false,
  deleting: null,
  job: null,
  result: null,
  error: null,
  lastSourcePath: null,
  lastSourceName: null,
  draft: emptyDraft(),
});

/** How long a notice about this session's split stays when nothing closes it sooner. */
const SESSION_NOTICE_MS = 8_000;

export function stemsNotify(options: Parameters<typeof notifications.show>[0]): void {
  try {
    notifications.show(options);
  } catch {
    /* no notification host mounted (tests, early start) */
  }
}

export function hideStemsNotice(id: string): void {
  try {
    notifications.hide(id);
  } catch {
    /* no notification host mounted */
  }
}

// Fire and forget: the facade keeps its own failures.
export const track = (event: string, props: Record<string, unknown> = {}): void =>
  void appAnalytics.track(event, props);

/**
 * One store for the whole run of the UI: the app creates it and hands it to the stem splitter's
 * registration, which gives it to the tool's screens and hooks.
 */
export class StemsStore {
  private state = initialState();
  private readonly listeners = new Listeners();
  private statusGeneration = 0;
  private interruptedJobId: string | null = null;
  private screenOpen = false;
  /** Session notices on screen, each with what keeps it true. */
  private readonly sessionNotices = new Map<string, (state: StemsStoreState) => boolean>();
  private navigator: ((path: string) => void) | null = null;
  private pendingEditorFile: File | null = null;
  private readonly download = {
    id: null as string | null,
    cancelRequested: false,
    inFlight: false,
  };
  private readonly once = {
    progressListener: null as UnlistenFn | null,
  };
  private interruptedCheck: Promise<void> | null = null;
  /** Jobs whose separation call has not settled, and those of them cancelled meanwhile. */
  private readonly calling = new Set<string>();
  private readonly stopping = new Set<string>();
  private readonly runningJobFile = new RunningJobFile();

  getState = (): StemsStoreState => this.state;

  setState = (partial: Partial<StemsStoreState>): void => {
    this.state = { ...this.state, ...partial };
    this.closeStaleNotices();
    this.listeners.notify();
  };

  subscribe = this.listeners.subscribe;

  updateDraft = (partial: Partial<StemsDraft>): void => {
    this.setState({ draft: { ...this.state.draft, ...partial } });
  };

  clearDraft = (): void => {
    this.setState({ draft: emptyDraft() });
  };

  setScreenOpen = (open: boolean): void => {
    this.screenOpen = open;
    this.closeStaleNotices();
  };

  /**
   * Shows a notice about this session's split that closes after its time, and at once when what
   * it says is no longer true (`stillTrue`) or the screen that shows the same is opened.
   */
  private showSessionNotice(
    id: string,
    stillTrue: (state: StemsStoreState) => boolean,
    notice: { title: string; message: string; color: string },
  ): void {
    this.sessionNotices.set(id, stillTrue);
    stemsNotify({
      ...this.clickable(id),
      autoClose: SESSION_NOTICE_MS,
      onClose: () => this.sessionNotices.delete(id),
      ...notice,
    });
  }

  private closeStaleNotices(): void {
    for (const [id, stillTrue] of this.sessionNotices) {
      if (!this.screenOpen && stillTrue(this.state)) continue;
      this.sessionNotices.delete(id);
      hideStemsNotice(id);
    }
  }

  setNavigator = (fn: ((path: string) => void) | null): void => {
    this.navigator = fn;
  };

  navigate = (path: string): void => {
    this.navigator?.(path);
  };

  hasRunningJob = (): boolean => this.state.job !== null;

  setPendingEditorFile = (file: File | null): void => {
    this.pendingEditorFile = file;
  };

  takePendingEditorFile = (): File | null => {
    const file = this.pendingEditorFile;
    this.pendingEditorFile = null;
    return file;
  };

  private clickable = (id: string, onOpen?: () => void) => {
    return {
      id,
      autoClose: false as const,
      style: { cursor: 'pointer' },
      onClick: () => {
        notifications.hide(id);
        onOpen?.();
        this.navigate('/stem-splitter');
      },
    };
  };

  /** Tells the user, away from the splitter, that a finished split's stems are still there. */
  notifyKept = (result: StemsResult, finishedUnseen: boolean): void => {
    if (this.screenOpen) return;
    // kept until this result is saved whole or discarded
    const kept = (state: StemsStoreState) =>
      state.result?.jobId === result.jobId && !isSavedToLibrary(state.result);
    this.showSessionNotice('stems-kept', kept, {
      title: 'Stems Kept',
      message: finishedUnseen
        ? `The split of “${result.sourceName}” finished just before Tamblewick closed. Its stems are kept until you save or discard them: open Stem Splitter.`
        : `The stems of “${result.sourceName}” from your last session are kept until you save or discard them: open Stem Splitter.`,
      color: 'blue',
    });
  };

  /**
   * Once per run: a split the last run was stopped in (its record in its file, or in the page's
   * storage where there is no file) becomes the "interrupted" error and, away from the
   * splitter, "Split Stopped". Answers once both were looked at.
   */
  restoreInterruptedJob = (now = Date.now()): Promise<void> => {
    this.interruptedCheck ??= (async () => {
      const stored = readRecord(RUNNING_JOB_KEY);
      const onDisk = await this.runningJobFile.peek();
      // Without a file service the page's storage is all there is.
      if (onDisk === undefined) {
        if (await this.tellInterrupted(stored, now)) removeRecord(RUNNING_JOB_KEY);
        return;
      }
      // The file is written before a job starts and removed when it settles: a record only in
      // the page's storage is one whose removal the web view had not written out yet.
      if (usableRunningJob(stored)) removeRecord(RUNNING_JOB_KEY);
      if (!usableRunningJob(onDisk)) return;
      await this.runningJobFile.remove();
      await this.tellInterrupted(onDisk, now);
    })();
    return this.interruptedCheck;
  };

  // Answers whether the record was one to act on (it is then removed by the caller).
  private async tellInterrupted(value: unknown, now: number): Promise<boolean> {
    const record = usableRunningJob(value);
    if (!record || this.state.job) return false;
    if (this.state.result || this.state.error) return true;
    const cause = await stopCause(record.jobId);
    if (record.jobId) unmarkJobOfThisRun(record.jobId);
    if (this.state.job || this.state.result || this.state.error) return true;
    if (cause !== 'closed' && record.jobId) {
      // The program still runs: a page merely loaded again leaves its split running there,
      // with nobody to hear its end. It is stopped, and the next split waits for it to end.
      this.stopping.add(record.jobId);
      invokeStems('stems_cancel', { jobId: record.jobId }).catch(() => undefined);
    }
    this.setState(stoppedState(record, cause));
    const startedAt = record.startedAt ?? now;
    track('stems_interrupted', { after_s: Math.max(0, Math.floor((now - startedAt) / 1000)) });
    if (!this.screenOpen) {
      this.showSessionNotice('stems-interrupted', (state) => state.error?.stage === 'interrupted', {
        title: 'Split Stopped',
        message: stoppedNotice(cause),
        color: 'orange',
      });
    }
    this.interruptedJobId = record.jobId ?? null;
    return true;
  }

  /** The job of the split the last run stopped in, when it named one. */
  stoppedJobId = (): string | null => this.interruptedJobId;

  // Asks the service for its status; an answer overtaken by a newer request or a pack
  // operation is dropped, so an old status never overwrites a newer one. Answers whether the
  // service answered at all.
  requestStatus = async (isCurrent: () => boolean = () => true): Promise<boolean> => {
    const generation = ++this.statusGeneration;
    try {
      const status = await invokeStems<StemsModelStatus>('stems_model_status');
      if (isCurrent() && generation === this.statusGeneration) {
        this.setState({ modelStatus: status, modelStatusFailed: false });
      }
      return true;
    } catch {
      if (isCurrent() && generation === this.statusGeneration)
        this.setState({ modelStatusFailed: true });
      return false;
    }
  };

  private storeFreshStatus = (status: StemsModelStatus): void => {
    this.statusGeneration++;
    this.setState({ modelStatus: status });
  };

  downloadModel = async (model: StemsCatalogueModel): Promise<boolean> => {
    if (this.state.importing || this.state.deleting || this.state.job) return false;
    this.download.cancelRequested = false;
    const downloadId = crypto.randomUUID();
    this.download.id = downloadId;
    this.setState({
      importing: true,
      downloading: { model: model.id, received: 0, total: model.sizeBytes },
    });
    let unlisten: UnlistenFn | null = null;
    try {
      unlisten = onHostEvent('stems://download-progress', ({ payload }) => {
        if (payload.download_id !== this.download.id) return;
        this.setState({
          downloading: { model: model.id, received: payload.received, total: payload.total },
        });
      });
      if (this.download.cancelRequested) return false;
      this.download.inFlight = true;
      const status = await invokeStems<StemsModelStatus>('stems_download_model', {
        model: model.id,
        downloadId,
        acceptance: {
          licenceVersion: model.licence.version,
          sha256: model.sha256,
          acceptanceVersion: model.acceptanceVersion,
        },
      });
      this.storeFreshStatus(status);
      return true;
    } catch (error) {
      stemsNotify({ title: 'Pack Download', message: errorText(error), color: 'orange' });
      return false;
    } finally {
      this.download.id = null;
      unlisten?.();
      this.download.inFlight = false;
      this.setState({ importing: false, downloading: null });
    }
  };

  cancelModelDownload = async (): Promise<void> => {
    this.download.cancelRequested = true;
    if (!this.download.inFlight || !this.download.id) return;
    try {
      await invokeStems('stems_cancel_model_download', { downloadId: this.download.id });
    } catch (error) {
      stemsNotify({ title: 'Pack Download', message: errorText(error), color: 'orange' });
    }
  };

  importModel = async (sourcePath: string): Promise<boolean> => {
    if (this.state.importing) return false;
    this.setState({ importing: true });
    try {
      const status = await invokeStems<StemsModelStatus>('stems_import_model', { sourcePath });
      this.statusGeneration++;
      this.setState({ importing: false, modelStatus: status });
      track('stems_model_imported');
      return true;
    } catch (error) {
      const message = errorText(error);
      this.setState({ importing: false });
      track('stems_model_import_failed', { reason: classifyStemsModelError(error) });
      stemsNotify({ title: 'Import Failed', message, color: 'red' });
      return false;
    }
  };

  deleteModel = async (name: string): Promise<boolean> => {
    if (this.state.deleting || this.state.importing) return false;
    this.setState({ deleting: name });
    try {
      const status = await invokeStems<StemsModelStatus>('stems_delete_model', { model: name });
      this.statusGeneration++;
      this.setState({ deleting: null, modelStatus: status });
      track('stems_model_deleted');
      return true;
    } catch (error) {
      const message = errorText(error);
      this.setState({ deleting: null });
      track('stems_model_delete_failed', { reason: classifyStemsModelError(error) });
      stemsNotify({ title: 'Delete Failed', message, color: 'red' });
      return false;
    }
  };

  private ensureProgressListener = (): void => {
    if (this.once.progressListener) return;
    try {
      this.once.progressListener = onHostEvent('stems://progress', ({ payload }) => {
        const job = this.state.job;
        if (!job || job.jobId !== payload.job_id) return;
        // The service runs a job only once every stopped one has left it.
        this.stopping.clear();
        this.setState({ job: progressed(job, payload, Date.now()) });
      });
    } catch (error) {
      // The next separation tries again.
      debugLog.warn('[stems] progress listener failed', describeStemsError(error));
    }
  };

  startSeparation = async (request: SeparationRequest): Promise<void> => {
    if (this.state.job) return;
    const { sourcePath, sourceName, durationSeconds } = request;
    const model = request.model ?? null;
    const bitDepth = request.bitDepth ?? 16;
    const startSeconds = request.startSeconds ?? null;
    const endSeconds = request.endSeconds ?? null;
    const jobId = crypto.randomUUID();
    const startedAt = Date.now();
    this.setState({
      job: {
        jobId,
        sourcePath,
        sourceName,
        durationSeconds,
        pct: 0,
        stage: 'preparing',
        startedAt,
        lastEventAt: startedAt,
        ...(this.stopping.size > 0 ? { waitingForStopped: true as const } : {}),
      },
      result: null,
      error: null,
      lastSourcePath: sourcePath,
      lastSourceName: sourceName,
    });
    const record: RunningJobRecord & { jobId: string } = {
      version: 1,
      jobId,
      sourcePath,
      sourceName,
      startedAt,
    };
    writeRecord(RUNNING_JOB_KEY, record);
    markJobOfThisRun(jobId);
    track('stems_started', {
      ...(durationSeconds != null ? { duration_s: durationSeconds } : {}),
      ...(model ? { model } : {}),
      ...(startSeconds != null && endSeconds != null ? { region: true } : {}),
    });
    this.ensureProgressListener();
    // On disk before the job is asked for: a kill from here on is told at the next start.
    await this.runningJobFile.write(record);
    if (this.getState().job?.jobId !== jobId) return; // cancelled meanwhile
    this.calling.add(jobId);
    try {
      const answer = await invokeStems<SeparationResult>('stems_separate', {
        sourcePath,
        jobId,
        model,
        startSeconds,
        endSeconds,
      });
      if (this.getState().job?.jobId !== jobId) {
        debugLog.log('[stems] dropping stale completion', jobId);
        return;
      }
      if (answer.measurement) {
        debugLog.log(
          '[stems] measurement',
          formatStemsMeasurement(answer.measurement, answer.duration_seconds),
        );
      }
      const result = { ...buildStemsResult(answer, sourceName, bitDepth, jobId), sourcePath };
      keepResult(result);
      debugLog.log(
        '[stems] job complete: stems in cache',
        result.stems.map((s) => `${s.key}: ${s.cachePath}`),
      );
      this.setState({ job: null, result, error: null });
      track('stems_completed', { wall_ms: Date.now() - startedAt });
      if (!this.screenOpen) {
        stemsNotify({
          ...this.clickable(`stems-ready-${jobId}`, () =>
            track('stems_modal_opened', { source: 'notification' }),
          ),
          title: 'Stems Ready',
          message: 'Click to view the separated stems.',
          color: 'green',
        });
      }
    } catch (error) {
      const message = errorText(error);
      const current = this.getState().job;
      if (current?.jobId !== jobId) {
        debugLog.log('[stems] dropping stale rejection', jobId, message);
        return;
      }
      const stage = current.stage ?? 'preparing';
      const failure = separationFailure(errorKind(error), stage, message);
      if (failure === 'cancelled' || failure === 'busy') {
        this.setState({ job: null, ...(failure === 'cancelled' ? { error: null } : {}) });
        return;
      }
      this.setState({ job: null, error: failure });
      track('stems_failed', { stage });
      if (!this.screenOpen) {
        stemsNotify({
          title: 'Separation Failed',
          message: 'Open Stem Splitter for details.',
          color: 'red',
        });
      }
    } finally {
      this.clearRunningRecord(jobId);
      this.settled(jobId);
    }
  };

  // A separation call settled; once no stopped split is left, the job waiting for one goes on.
  private settled(jobId: string): void {
    this.calling.delete(jobId);
    if (!this.stopping.delete(jobId) || this.stopping.size > 0) return;
    const job = this.state.job;
    if (job?.waitingForStopped) this.setState({ job: notWaiting(job) });
  }

  private clearRunningRecord(jobId: string): void {
    const record = readRecord(RUNNING_JOB_KEY);
    if (!record || record.jobId === jobId) removeRecord(RUNNING_JOB_KEY);
    unmarkJobOfThisRun(jobId);
    void this.runningJobFile.clear(jobId);
  }

  cancelSeparation = async (): Promise<void> => {
    const job = this.state.job;
    if (!job) return;
    track('stems_cancelled', { at_pct: job.pct });
    // The service answers the stopped call once the job has wound down.
    if (this.calling.has(job.jobId)) this.stopping.add(job.jobId);
    this.clearRunningRecord(job.jobId);
    this.setState({ job: null, error: null });
    try {
      await invokeStems('stems_cancel', { jobId: job.jobId });
    } catch {
      /* the job may have ended on its own meanwhile */
    }
  };

  resetResult = async (): Promise<void> => {
    const result = this.state.result;
    this.setState({ result: null, error: null });
    if (!result) return;
    forgetKeptResult(result.jobId);
    try {
      await invokeStems('stems_clear_job', { jobId: result.jobId });
    } catch {
      /* the folder is swept at the next start anyway */
    }
  };
}

export const createStemsStore = (): StemsStore => new StemsStore();

export interface SeparationRequest {
  sourcePath: string;
  sourceName: string;
  durationSeconds: number | null;
  model?: string | null;
  bitDepth?: 16 | 24;
  startSeconds?: number | null;
  endSeconds?: number | null;
}
