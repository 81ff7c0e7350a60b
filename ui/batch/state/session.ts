// What of the batch survives a reload: the saved queue (with its File objects, which the
// browser database stores as they are) and the settings, and how a saved batch comes back.
import { isExportRate } from '../../audio';
import type { RecoverableSession } from '../../core';
import {
  DEFAULT_BATCH_SETTINGS,
  type BatchOutputMode,
  type BatchProcessorState,
  type BatchQueueItem,
  type BatchSettings,
  type LongSampleHandling,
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

export type SavedBatchItem = Pick<BatchQueueItem, (typeof SAVED_ITEM_FIELDS)[number]> & {
  status: 'ready';
};

export interface BatchSessionState {
  queue: SavedBatchItem[];
  globalSettings: BatchSettings;
  longSampleHandling: LongSampleHandling;
  outputMode: BatchOutputMode;
  progress: { completedCount: number; errorCount: number };
}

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
    globalSettings: state.globalSettings,
    longSampleHandling: state.longSampleHandling,
    outputMode: state.outputMode,
    progress: { completedCount: state.completedCount, errorCount: state.errorCount },
  };
}

export const batchSessionLastAction = (count: number) => `${count} files in queue`;

const isFileObject = (value: unknown): value is File =>
  typeof File !== 'undefined' && value instanceof File;

/**
 * The state a saved batch restores, or null for a session of another tool. Items whose file did
 * not come back as a File are dropped; a rate no longer offered falls back to the default.
 */
export function restoredBatchState(
  session: RecoverableSession,
): Partial<BatchProcessorState> | null {
  if (session.metadata.type !== BATCH_SESSION_TYPE) return null;
  const saved = session.state as Partial<BatchSessionState>;
  const settings: BatchSettings = { ...DEFAULT_BATCH_SETTINGS, ...(saved.globalSettings ?? {}) };
  if (!isExportRate(settings.sampleRate)) settings.sampleRate = DEFAULT_BATCH_SETTINGS.sampleRate;
  const queue: BatchQueueItem[] = (Array.isArray(saved.queue) ? saved.queue : [])
    .filter((item) => item && isFileObject(item.file))
    .map((item) => {
      const restored = { ...item, status: 'ready', progress: 0 } as BatchQueueItem &
        Record<string, unknown>;
      delete restored.errorMessage;
      delete restored.processedBuffer;
      delete restored.outputWav;
      return restored;
    });
  const result: Partial<BatchProcessorState> = {
    queue,
    globalSettings: settings,
    completedCount: 0,
    errorCount: 0,
  };
  if (saved.longSampleHandling) result.longSampleHandling = saved.longSampleHandling;
  if (saved.outputMode) result.outputMode = saved.outputMode;
  return result;
}
