// `StemsStore`: the one owner of the stem service's status, pack operations, the running
// separation and its result. It lives for the whole run of the UI, so a split started on the
// stem splitter screen keeps going, and is announced, while the user works in other tools.
import { notifications } from '@mantine/notifications';
import { appAnalytics, sessionLog } from '../core';
import { debugLog } from '../device';
import { hostFs, invoke, isDesktopHost, onHostEvent, type UnlistenFn } from '../host';
import { getPackEntry } from '../packs-network';
import {
  classifyStemsModelError,
  describeStemsError,
  errorMessageOf,
  formatStemsMeasurement,
  packImportRefusal,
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

let state = initialState();
const listeners = new Set<() => void>();

let statusGeneration = 0;
let interruptedJobId: string | null = null;
let screenOpen = false;
let navigator: ((path: string) => void) | null = null;
let pendingEditorFile: File | null = null;
const download = { id: null as string | null, cancelRequested: false, inFlight: false };
const once = { interruptedChecked: false, progressListener: null as UnlistenFn | null };

export function getStemsState(): StemsStoreState {
  return state;
}

export function setStemsState(partial: Partial<StemsStoreState>): void {
  state = { ...state, ...partial };
  for (const listener of Array.from(listeners)) listener();
}

export function subscribeStems(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function updateStemsDraft(partial: Partial<StemsDraft>): void {
  setStemsState({ draft: { ...state.draft, ...partial } });
}

export function clearStemsDraft(): void {
  setStemsState({ draft: emptyDraft() });
}

export function setStemsScreenOpen(open: boolean): void {
  screenOpen = open;
}

export function setStemsNavigator(fn: ((path: string) => void) | null): void {
  navigator = fn;
}

export function navigateFromStems(path: string): void {
  navigator?.(path);
}

export const hasRunningStemsJob = () => state.job !== null;

export function setPendingEditorFile(file: File | null): void {
  pendingEditorFile = file;
}

export function takePendingEditorFile(): File | null {
  const file = pendingEditorFile;
  pendingEditorFile = null;
  return file;
}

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

export function stemsNotify(options: Parameters<typeof notifications.show>[0]): void {
  try {
    notifications.show(options);
  } catch {
    /* no notification host mounted (tests, early start) */
  }
}

function clickable(id: string, onOpen?: () => void) {
  return {
    id,
    autoClose: false as const,
    style: { cursor: 'pointer' },
    onClick: () => {
      notifications.hide(id);
      onOpen?.();
      navigateFromStems('/stem-splitter');
    },
  };
}

export function hideStemsNotice(id: string): void {
  try {
    notifications.hide(id);
  } catch {
    /* no notification host mounted */
  }
}

/** Tells the user, away from the splitter, that a finished split's stems are still there. */
export function notifyStemsKept(result: StemsResult, finishedUnseen: boolean): void {
  if (screenOpen) return;
  stemsNotify({
    ...clickable('stems-kept'),
    title: 'Stems Kept',
    message: finishedUnseen
      ? `The split of “${result.sourceName}” finished just before Tamblewick closed. Its stems are kept until you save or discard them: open Stem Splitter.`
      : `The stems of “${result.sourceName}” from your last session are kept until you save or discard them: open Stem Splitter.`,
    color: 'blue',
  });
}

export const track = (event: string, props: Record<string, unknown> = {}) =>
  appAnalytics.track(event, props);

// --- start-up of a store binding -------------------------------------------------------

export function restoreInterruptedStemsJob(now = Date.now()): void {
  if (once.interruptedChecked) return;
  once.interruptedChecked = true;
  const record = readRecord(RUNNING_JOB_KEY);
  if (!record || record.version !== 1 || typeof record.sourcePath !== 'string' || state.job) return;
  removeRecord(RUNNING_JOB_KEY);
  if (state.result || state.error) return;
  const sourcePath = record.sourcePath;
  setStemsState({
    error: { stage: 'interrupted', message: INTERRUPTED_MESSAGE },
    lastSourceName: typeof record.sourceName === 'string' ? record.sourceName : null,
    // A staged copy was swept at start-up, so there is nothing left to retry with.
    lastSourcePath: sourcePath.includes('stems-inputs') ? null : sourcePath,
  });
  const startedAt = typeof record.startedAt === 'number' ? record.startedAt : now;
  track('stems_interrupted', { after_s: Math.max(0, Math.floor((now - startedAt) / 1000)) });
  if (!screenOpen) {
    stemsNotify({
      ...clickable('stems-interrupted'),
      title: 'Split Stopped',
      message: 'The split stopped when the app was closed. Open Stem Splitter to try again.',
      color: 'orange',
    });
  }
  interruptedJobId = typeof record.jobId === 'string' ? record.jobId : null;
}

/** The job of the split the last run stopped in, when it named one. */
export const stoppedJobId = () => interruptedJobId;

// Asks the service for its status; an answer overtaken by a newer request or a pack
// operation is dropped, so an old status never overwrites a newer one. Answers whether the
// service answered at all.
export async function requestStemsStatus(isCurrent: () => boolean = () => true): Promise<boolean> {
  const generation = ++statusGeneration;
  try {
    const status = await invoke<StemsModelStatus>('stems_model_status');
    if (isCurrent() && generation === statusGeneration) {
      setStemsState({ modelStatus: status, modelStatusFailed: false });
    }
    return true;
  } catch {
    if (isCurrent() && generation === statusGeneration) setStemsState({ modelStatusFailed: true });
    return false;
  }
}

function storeFreshStatus(status: StemsModelStatus): void {
  statusGeneration++;
  setStemsState({ modelStatus: status });
}

// --- pack operations -------------------------------------------------------------------

export async function downloadModel(model: StemsCatalogueModel): Promise<boolean> {
  if (state.importing || state.deleting || state.job) return false;
  download.cancelRequested = false;
  const downloadId = crypto.randomUUID();
  download.id = downloadId;
  setStemsState({
    importing: true,
    downloading: { model: model.id, received: 0, total: model.sizeBytes },
  });
  let unlisten: UnlistenFn | null = null;
  try {
    unlisten = onHostEvent('stems://download-progress', ({ payload }) => {
      if (payload.download_id !== download.id) return;
      setStemsState({
        downloading: { model: model.id, received: payload.received, total: payload.total },
      });
    });
    if (download.cancelRequested) return false;
    download.inFlight = true;
    const status = await invoke<StemsModelStatus>('stems_download_model', {
      model: model.id,
      downloadId,
      acceptance: {
        licenceVersion: model.licence.version,
        sha256: model.sha256,
        acceptanceVersion: model.acceptanceVersion,
      },
    });
    storeFreshStatus(status);
    return true;
  } catch (error) {
    stemsNotify({ title: 'Pack Download', message: errorMessageOf(error), color: 'orange' });
    return false;
  } finally {
    download.id = null;
    unlisten?.();
    download.inFlight = false;
    setStemsState({ importing: false, downloading: null });
  }
}

export async function cancelModelDownload(): Promise<void> {
  download.cancelRequested = true;
  if (!download.inFlight || !download.id) return;
  try {
    await invoke('stems_cancel_model_download', { downloadId: download.id });
  } catch (error) {
    stemsNotify({ title: 'Pack Download', message: errorMessageOf(error), color: 'orange' });
  }
}

export async function importModel(sourcePath: string): Promise<boolean> {
  if (state.importing) return false;
  setStemsState({ importing: true });
  try {
    const status = await invoke<StemsModelStatus>('stems_import_model', { sourcePath });
    statusGeneration++;
    setStemsState({ importing: false, modelStatus: status });
    track('stems_model_imported');
    return true;
  } catch (error) {
    const fileNames = (state.modelStatus?.models ?? []).map((m) => m.catalogue.fileName ?? '');
    const message = packImportRefusal(errorMessageOf(error), fileNames);
    setStemsState({ importing: false });
    track('stems_model_import_failed', { reason: classifyStemsModelError(message) });
    stemsNotify({ title: 'Import Failed', message, color: 'red' });
    return false;
  }
}

export async function deleteModel(name: string): Promise<boolean> {
  if (state.deleting || state.importing) return false;
  setStemsState({ deleting: name });
  try {
    const status = await invoke<StemsModelStatus>('stems_delete_model', { model: name });
    statusGeneration++;
    setStemsState({ deleting: null, modelStatus: status });
    track('stems_model_deleted');
    return true;
  } catch (error) {
    const message = errorMessageOf(error);
    setStemsState({ deleting: null });
    track('stems_model_delete_failed', { reason: classifyStemsModelError(message) });
    stemsNotify({ title: 'Delete Failed', message, color: 'red' });
    return false;
  }
}

// --- separation ------------------------------------------------------------------------

function ensureProgressListener(): void {
  if (once.progressListener) return;
  try {
    once.progressListener = onHostEvent('stems://progress', ({ payload }) => {
      const job = state.job;
      if (!job || job.jobId !== payload.job_id) return;
      setStemsState({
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
}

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

export async function startSeparation(request: SeparationRequest): Promise<void> {
  if (state.job) return;
  const { sourcePath, sourceName, durationSeconds } = request;
  const model = request.model ?? null;
  const bitDepth = request.bitDepth ?? 16;
  const startSeconds = request.startSeconds ?? null;
  const endSeconds = request.endSeconds ?? null;
  const jobId = crypto.randomUUID();
  const startedAt = Date.now();
  setStemsState({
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
  ensureProgressListener();
  try {
    const answer = await invoke<SeparationResult>('stems_separate', {
      sourcePath,
      jobId,
      model,
      startSeconds,
      endSeconds,
    });
    if (getStemsState().job?.jobId !== jobId) {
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
    setStemsState({ job: null, result, error: null });
    track('stems_completed', { wall_ms: Date.now() - startedAt });
    if (!screenOpen) {
      stemsNotify({
        ...clickable(`stems-ready-${jobId}`, () =>
          track('stems_modal_opened', { source: 'notification' }),
        ),
        title: 'Stems Ready',
        message: 'Click to view the separated stems.',
        color: 'green',
      });
    }
  } catch (error) {
    const message = errorMessageOf(error);
    const current = getStemsState().job;
    if (current?.jobId !== jobId) {
      debugLog.log('[stems] dropping stale rejection', jobId, message);
      return;
    }
    const stage = current.stage ?? 'preparing';
    if (message === 'cancelled' || message === 'busy') {
      setStemsState({ job: null, ...(message === 'cancelled' ? { error: null } : {}) });
      return;
    }
    setStemsState({ job: null, error: { stage, message } });
    track('stems_failed', { stage });
    if (!screenOpen) {
      stemsNotify({
        title: 'Separation Failed',
        message: 'Open Stem Splitter for details.',
        color: 'red',
      });
    }
  } finally {
    clearRunningRecord(jobId);
  }
}

export async function cancelSeparation(): Promise<void> {
  const job = state.job;
  if (!job) return;
  track('stems_cancelled', { at_pct: job.pct });
  clearRunningRecord(job.jobId);
  setStemsState({ job: null, error: null });
  try {
    await invoke('stems_cancel', { jobId: job.jobId });
  } catch {
    /* the job may have ended on its own meanwhile */
  }
}

export async function resetResult(): Promise<void> {
  const result = state.result;
  setStemsState({ result: null, error: null });
  if (!result) return;
  forgetKeptResult(result.jobId);
  try {
    await invoke('stems_clear_job', { jobId: result.jobId });
  } catch {
    /* the folder is swept at the next start anyway */
  }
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

export async function openMicrophoneSettings(): Promise<void> {
  if (!isDesktopHost()) {
    console.warn('[MediaPermissions] Microphone settings cannot be opened outside the desktop app');
    return;
  }
  try {
    await invoke('open_microphone_settings');
    sessionLog('info', '[MediaPermissions] Opened microphone privacy settings');
  } catch (error) {
    sessionLog(
      'error',
      `[MediaPermissions] Failed to open microphone settings: ${errorMessageOf(error)}`,
    );
  }
}

// For tests: a fresh store as after a reload of the UI.
export function resetStemsStoreForTests(): void {
  state = initialState();
  listeners.clear();
  statusGeneration = 0;
  screenOpen = false;
  navigator = null;
  pendingEditorFile = null;
  Object.assign(download, { id: null, cancelRequested: false, inFlight: false });
  once.progressListener?.();
  Object.assign(once, { interruptedChecked: false, progressListener: null });
  interruptedJobId = null;
}
