// `StemsStore`: the one owner of the stem service's status, pack operations, the running
// separation and its result. It lives for the whole run of the UI, so a split started on the
// stem splitter screen keeps going, and is announced, while the user works in other tools.
import { notifications } from '@mantine/notifications';
import { appAnalytics, errorKind, errorText, Listeners } from '../core';
import { debugLog } from '../device';
import { hostFs, invokeStems, onHostEvent, type UnlistenFn } from '../host';
import { getPackEntry } from '../library';
import {
  classifyStemsModelError,
  describeStemsError,
  formatStemsMeasurement,
  stemsBaseName,
} from './naming';
import type {
  SeparationResult,
  StemsCatalogueModel,
  StemsDraft,
  StemsModelStatus,
  StemsResult,
  StemsStoreState,
} from './types';

export const RUNNING_JOB_KEY = 'tamblewick_stems_running_job';
export const LAST_RESULT_KEY = 'tamblewick_stems_last_result';
/** The finished split on screen, with its job folder's paths, until it is saved or discarded. */
export const KEPT_RESULT_KEY = 'tamblewick_stems_kept_result';
export const INTERRUPTED_MESSAGE = 'The split stopped when the app was closed. Try again.';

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

// Storage failures (full, unavailable, unparsable) never stop the stems from working.
export function readRecord(key: string): Record<string, unknown> | null {
  try {
    const text = localStorage.getItem(key);
    const parsed: unknown = text ? JSON.parse(text) : null;
    return parsed && typeof parsed === 'object' ? (parsed as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

export function writeRecord(key: string, value: unknown): void {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch {
    /* storage unavailable: the record is a convenience only */
  }
}

export function removeRecord(key: string): void {
  try {
    localStorage.removeItem(key);
  } catch {
    /* storage unavailable */
  }
}

// The service keeps the last finished job's folder across starts until the job is cleared;
// this record lets the next start show its stems again.
export function keepResult(result: StemsResult): void {
  writeRecord(KEPT_RESULT_KEY, { version: 1, result });
}

export function forgetKeptResult(jobId: string): void {
  const record = readRecord(KEPT_RESULT_KEY);
  const kept = record?.result as StemsResult | undefined;
  if (!record || kept?.jobId === jobId) removeRecord(KEPT_RESULT_KEY);
}

/** The kept result, when its record is readable. */
export function readKeptResult(): StemsResult | null {
  const record = readRecord(KEPT_RESULT_KEY);
  const kept = record?.result as StemsResult | undefined;
  if (
    record?.version !== 1 ||
    !kept ||
    typeof kept.jobId !== 'string' ||
    !Array.isArray(kept.stems)
  )
    return null;
  return kept;
}

/** Every stem of the result is in its library pack: leaving it loses nothing. */
export const isSavedToLibrary = (result: StemsResult) =>
  !!result.packId && result.librarySaveError === null;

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

export const track = (event: string, props: Record<string, unknown> = {}) =>
  appAnalytics.track(event, props);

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
    interruptedChecked: false,
    progressListener: null as UnlistenFn | null,
  };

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

  restoreInterruptedJob = (now = Date.now()): void => {
    if (this.once.interruptedChecked) return;
    this.once.interruptedChecked = true;
    const record = readRecord(RUNNING_JOB_KEY);
    if (!record || record.version !== 1 || typeof record.sourcePath !== 'string' || this.state.job)
      return;
    removeRecord(RUNNING_JOB_KEY);
    if (this.state.result || this.state.error) return;
    const sourcePath = record.sourcePath;
    this.setState({
      error: { stage: 'interrupted', message: INTERRUPTED_MESSAGE },
      lastSourceName: typeof record.sourceName === 'string' ? record.sourceName : null,
      // A staged copy was swept at start-up, so there is nothing left to retry with.
      lastSourcePath: sourcePath.includes('stems-inputs') ? null : sourcePath,
    });
    const startedAt = typeof record.startedAt === 'number' ? record.startedAt : now;
    track('stems_interrupted', { after_s: Math.max(0, Math.floor((now - startedAt) / 1000)) });
    if (!this.screenOpen) {
      this.showSessionNotice('stems-interrupted', (state) => state.error?.stage === 'interrupted', {
        title: 'Split Stopped',
        message: 'The split stopped when the app was closed. Open Stem Splitter to try again.',
        color: 'orange',
      });
    }
    this.interruptedJobId = typeof record.jobId === 'string' ? record.jobId : null;
  };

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
        this.setState({
          job: {
            ...job,
            pct: Math.max(job.pct, payload.pct),
            stage: payload.stage,
            lastEventAt: Date.now(),
          },
        });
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
      },
      result: null,
      error: null,
      lastSourcePath: sourcePath,
      lastSourceName: sourceName,
    });
    writeRecord(RUNNING_JOB_KEY, { version: 1, jobId, sourcePath, sourceName, startedAt });
    track('stems_started', {
      ...(durationSeconds != null ? { duration_s: durationSeconds } : {}),
      ...(model ? { model } : {}),
      ...(startSeconds != null && endSeconds != null ? { region: true } : {}),
    });
    this.ensureProgressListener();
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
      const result = buildStemsResult(answer, sourceName, bitDepth, jobId);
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
      // A stopped job ends silently; one refused while a pack installs keeps the last error.
      const kind = errorKind(error);
      if (kind === 'cancelled' || kind === 'busy') {
        this.setState({ job: null, ...(kind === 'cancelled' ? { error: null } : {}) });
        return;
      }
      const needsPack = kind === 'not-found' ? { needsPack: true as const } : {};
      const tooLong = kind === 'too-large' ? { tooLong: true as const } : {};
      this.setState({ job: null, error: { stage, message, ...needsPack, ...tooLong } });
      track('stems_failed', { stage });
      if (!this.screenOpen) {
        stemsNotify({
          title: 'Separation Failed',
          message: 'Open Stem Splitter for details.',
          color: 'red',
        });
      }
    } finally {
      clearRunningRecord(jobId);
    }
  };

  cancelSeparation = async (): Promise<void> => {
    const job = this.state.job;
    if (!job) return;
    track('stems_cancelled', { at_pct: job.pct });
    clearRunningRecord(job.jobId);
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

export function buildStemsResult(
  answer: SeparationResult,
  sourceName: string,
  bitDepth: 16 | 24,
  jobId: string,
  now = Date.now(),
): StemsResult {
  const name = stemsBaseName(sourceName) || stemsBaseName(answer.source_name);
  return {
    sourceName: name,
    jobId,
    model: answer.model,
    durationSeconds: answer.duration_seconds,
    completedAt: now,
    bitDepth,
    packId: null,
    packName: null,
    stems: answer.stems.map((s) => ({
      key: s.key,
      name: `${name} (${s.key ? s.key[0].toUpperCase() + s.key.slice(1) : s.key})`,
      cachePath: s.path,
      entryId: null,
    })),
    librarySaveError: null,
  };
}

function clearRunningRecord(jobId: string): void {
  const record = readRecord(RUNNING_JOB_KEY);
  if (!record || record.jobId === jobId) removeRecord(RUNNING_JOB_KEY);
}

export interface SeparationRequest {
  sourcePath: string;
  sourceName: string;
  durationSeconds: number | null;
  model?: string | null;
  bitDepth?: 16 | 24;
  startSeconds?: number | null;
  endSeconds?: number | null;
}

// The bytes of the requested stems: from the job folder while it exists, else from the
// library pack they were saved to.
export async function readStemBytes(
  result: StemsResult,
  keys: string[],
  read: (path: string) => Promise<Uint8Array> = hostFs.readFile,
): Promise<Map<string, Uint8Array>> {
  const found = new Map<string, Uint8Array>();
  const missing: StemsResult['stems'] = [];
  for (const key of keys) {
    const stem = result.stems.find((s) => s.key === key);
    if (!stem) continue;
    if (!stem.cachePath) {
      debugLog.log('[stems] readStemBytes: no cachePath', key);
      missing.push(stem);
      continue;
    }
    try {
      const bytes = await read(stem.cachePath);
      debugLog.log('[stems] readStemBytes: cache hit', key, bytes.length);
      found.set(key, bytes);
    } catch (error) {
      debugLog.log(
        '[stems] readStemBytes: cache read failed',
        key,
        stem.cachePath,
        describeStemsError(error),
      );
      missing.push(stem);
    }
  }
  if (missing.length === 0) return found;
  if (!result.packId) {
    debugLog.log('[stems] readStemBytes: unavailable — no cache and no library pack');
    throw new Error('The stem files are no longer available.');
  }
  for (const stem of missing) {
    const entry = stem.entryId ? await getPackEntry(result.packId, stem.entryId) : null;
    if (!entry) {
      debugLog.log('[stems] readStemBytes: library entry missing', stem.key);
      throw new Error(`"${stem.name}" is no longer in the library.`);
    }
    found.set(stem.key, entry.audioData);
  }
  return found;
}
