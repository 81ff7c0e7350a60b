// What of the batch survives a reload: the saved queue (with its File objects, which the
// browser database stores as they are) and the settings, and how a saved batch comes back.
import type * as z from 'zod';
import { isExportRate } from '../../audio';
import { readSavedSession, SessionRestoreError, type RecoverableSession } from '../../core';
import { batchSessionStateSchema, type savedBatchItemSchema } from './schema';
import {
  DEFAULT_BATCH_SETTINGS,
  type BatchDeviceOrigin,
  type BatchProcessorState,
  type BatchQueueItem,
} from './types';

export const BATCH_SESSION_TYPE = 'batch_processor';

const SAVED_ITEM_FIELDS = [
  'id',
  'file',
  'filename',
  'duration',
  'sampleRate',
  'channels',
  'bitDepth',
  'useGlobalSettings',
  'customSettings',
  'deviceOrigin',
  'editedSlotSettings',
  'startMarker',
  'endMarker',
  'loopStart',
  'loopEnd',
  'rootNote',
  'longSampleDecision',
] as const;

export type SavedBatchItem = z.infer<typeof savedBatchItemSchema>;
export type BatchSessionState = z.infer<typeof batchSessionStateSchema>;

export function serialiseBatchQueue(queue: readonly BatchQueueItem[]): SavedBatchItem[] {
  return queue.map((item) => {
    const saved: Record<string, unknown> = {};
    for (const field of SAVED_ITEM_FIELDS) {
      if (item[field] !== undefined) saved[field] = item[field];
    }
    saved.status = 'ready';
    return saved as SavedBatchItem;
  });
}

export function buildBatchSessionState(state: BatchProcessorState): BatchSessionState {
  return {
    queue: serialiseBatchQueue(state.queue),
    intake: state.intake.map(({ file, deviceOrigin }) =>
      deviceOrigin ? { file, deviceOrigin } : { file },
    ),
    globalSettings: state.globalSettings,
    longSampleHandling: state.longSampleHandling,
    outputMode: state.outputMode,
    progress: { completedCount: state.completedCount, errorCount: state.errorCount },
  };
}

const files = (n: number) => `${n} ${n === 1 ? 'file' : 'files'}`;

/** The files a saved batch holds: those in the queue and those still being read. */
export const batchSessionCount = (state: BatchProcessorState) =>
  state.queue.length + state.intake.length;

/** "1 file in queue", "31 files in queue", "2 files in queue, 29 being read". */
export function batchSessionLastAction(state: BatchProcessorState): string {
  const reading = state.intake.length;
  const queued = `${files(state.queue.length)} in queue`;
  return reading > 0 ? `${queued}, ${reading} being read` : queued;
}

/** What a saved batch brings back: the queue and settings, and the files still to be read. */
export interface RestoredBatch {
  state: Partial<BatchProcessorState>;
  intake: { file: File; deviceOrigin?: BatchDeviceOrigin }[];
}

/**
 * The state a saved batch restores, or null for a session of another tool. The session is read
 * through the batch's schema: one that does not fit throws a `SessionRestoreError` naming what
 * is wrong, and nothing of it comes back. A rate no longer offered falls back to the default.
 */
export function restoredBatchState(session: RecoverableSession): RestoredBatch | null {
  if (session.metadata.type !== BATCH_SESSION_TYPE) return null;
  const reading = readSavedSession(BATCH_SESSION_TYPE, batchSessionStateSchema, session);
  if (!reading.ok) throw new SessionRestoreError(BATCH_SESSION_TYPE, reading.damaged.reason);
  const saved = reading.session.state as unknown as BatchSessionState;
  const settings = { ...saved.globalSettings };
  if (!isExportRate(settings.sampleRate)) settings.sampleRate = DEFAULT_BATCH_SETTINGS.sampleRate;
  const queue: BatchQueueItem[] = saved.queue.map((item) => ({
    ...item,
    status: 'ready',
    progress: 0,
  }));
  return {
    state: {
      queue,
      globalSettings: settings,
      longSampleHandling: saved.longSampleHandling,
      outputMode: saved.outputMode,
      completedCount: 0,
      errorCount: 0,
    },
    intake: saved.intake ?? [],
  };
}
