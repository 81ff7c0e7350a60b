// The one batch processor of the program run: its store, runner, file intake and session
// store, shared by the provider, the screen and the other tools' hand-over seam.
import { notifications } from '@mantine/notifications';
import {
  createSessionPersistence,
  deliverFile,
  markBatchProcessed,
  sessionLog,
  type RecoverableSession,
} from '../core';
import { decodeAudioInput, decodedToBuffer } from '../audio';
import { deliverBatchResults, type ZipSaveOutcome } from './runner/delivery';
import { BatchRunner } from './runner/BatchRunner';
import type { BatchNotice } from './runner/types';
import { buildQueueItems } from './state/addFiles';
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
  onError: (error) =>
    sessionLog('error', `[BatchProcessorContext] Session persistence error: ${String(error)}`),
}));

export async function addFilesToBatch(
  files: readonly File[],
  origins?: ReadonlyArray<BatchDeviceOrigin | undefined>,
  store: BatchStore = batchStore,
): Promise<void> {
  const { items, rejected } = await buildQueueItems(files, origins, { decode: readBatchFile });
  if (items.length > 0) store.dispatch({ type: 'ADD_FILES', payload: items });
  store.dispatch({ type: 'FILES_REJECTED', payload: rejected });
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

export async function checkForRecoverableBatch(): Promise<RecoverableSession | null> {
  return batchSessionStore.getMostRecent();
}

export async function recoverBatchSession(
  session: RecoverableSession,
  store: BatchStore = batchStore,
): Promise<void> {
  const restored = restoredBatchState(session);
  if (restored) store.dispatch({ type: 'RECOVER_SESSION', payload: restored });
}
