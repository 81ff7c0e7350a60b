// The one batch processor of the program run: its store, runner, file intake and session
// store, shared by the provider, the screen and the other tools' hand-over seam.
import { notifications } from '@mantine/notifications';
import {
  createSessionPersistence,
  deliverFile,
  markBatchProcessed,
  sessionLog,
  type RecoverableSession,
  type SessionFinding,
  type SessionSummary,
} from '../core';
import { decodeAudioInput, decodedToBuffer } from '../audio';
import { deliverBatchResults, type ZipSaveOutcome } from './runner/delivery';
import { BatchRunner } from './runner/BatchRunner';
import type { BatchNotice } from './runner/types';
import { takeFilesIntoQueue } from './state/addFiles';
import { batchSessionStateSchema } from './state/schema';
import { BATCH_SESSION_TYPE, restoredBatchState } from './state/session';
import { createBatchStore, type BatchStore } from './state/store';
import type { BatchDeviceOrigin } from './state/types';

export const batchStore = createBatchStore();

/** A queued file decoded by the audio input, at its own rate, folded to stereo at most. */
export async function decodeBatchInput(file: File) {
  const decoded = await decodeAudioInput(new Uint8Array(await file.arrayBuffer()), file.name);
  const buffer = decodedToBuffer(decoded);
  return { buffer, facts: decoded.facts };
}

export async function decodeBatchFile(file: File): Promise<AudioBuffer> {
  return (await decodeBatchInput(file)).buffer;
}

async function readBatchFile(file: File) {
  const { buffer, facts } = await decodeBatchInput(file);
  return {
    duration: buffer.duration,
    sampleRate: buffer.sampleRate,
    numberOfChannels: buffer.numberOfChannels,
    facts,
  };
}

export const batchSessionStore = createSessionPersistence(() => ({
  type: BATCH_SESSION_TYPE,
  stateSchema: batchSessionStateSchema,
  onError: (error) =>
    sessionLog('error', `[BatchProcessorContext] Session persistence error: ${String(error)}`),
}));

export async function addFilesToBatch(
  files: readonly File[],
  origins?: ReadonlyArray<BatchDeviceOrigin | undefined>,
  store: BatchStore = batchStore,
): Promise<void> {
  await takeFilesIntoQueue(files, origins, store, { decode: readBatchFile });
}

export function notifyBatch(notice: BatchNotice) {
  const id = notice.id ?? `batch-${notice.title}`;
  notifications.show({
    id,
    title: notice.title,
    message: notice.message,
    color: notice.color,
    autoClose: notice.autoClose,
    withCloseButton: true,
    closeButtonProps: { 'aria-label': 'Close notification' },
  });
}

/** The desktop's save dialog (its chosen path reported back), else a browser download. */
export async function saveBatchZip(bytes: Uint8Array, name: string): Promise<ZipSaveOutcome> {
  const { outcome, path } = await deliverFile(bytes, name, [
    { name: 'ZIP Archive', extensions: ['zip'] },
  ]);
  if (outcome === 'cancelled') return { kind: 'cancelled' };
  return path ? { kind: 'saved', path } : { kind: 'downloaded' };
}

export const batchRunner = new BatchRunner({
  getState: batchStore.getState,
  dispatch: batchStore.dispatch,
  decode: decodeBatchFile,
  markProcessed: markBatchProcessed,
  log: (message, error) =>
    sessionLog('warn', `[BatchProcessorContext] ${message} ${String(error)}`),
  deliver: (results, callbacks) =>
    deliverBatchResults(results, {
      ...callbacks,
      read: () => batchStore.getState(),
      dispatch: batchStore.dispatch,
      notify: notifyBatch,
      saveZip: saveBatchZip,
    }),
});

export async function checkForRecoverableBatch(): Promise<SessionFinding | null> {
  return batchSessionStore.getMostRecent();
}

/**
 * Restores a saved batch whole (a damaged one throws, naming what is wrong); files that were
 * still being read when it was saved are read again, as if chosen now.
 */
export async function recoverBatchSession(
  session: RecoverableSession,
  store: BatchStore = batchStore,
): Promise<void> {
  const restored = restoredBatchState(session);
  if (!restored) return;
  store.dispatch({ type: 'RECOVER_SESSION', payload: restored.state });
  if (restored.intake.length > 0)
    void addFilesToBatch(
      restored.intake.map((entry) => entry.file),
      restored.intake.map((entry) => entry.deviceOrigin),
      store,
    );
}

/** The recovery offer's words for a saved batch. */
export function summariseBatchSession(session: RecoverableSession): SessionSummary {
  const state = session.state as { intake?: unknown[] };
  const reading = state.intake?.length ?? 0;
  const n = session.metadata.itemCount;
  return {
    kind: 'Batch Processor',
    items: `${n} ${n === 1 ? 'file' : 'files'}`,
    restores: [
      reading > 0 ? 'Loaded files (those not read yet are read again)' : 'Loaded files',
      'Sample edits',
      'Processing settings',
    ],
  };
}
