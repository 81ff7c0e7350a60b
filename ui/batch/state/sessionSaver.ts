// When the batch is saved for recovery: at once when files are chosen (before they are read),
// added, or a setting changes (a reload right after must not lose them), else 1.5 s after the
// last change while no run is under way and the queue is not empty; once at the moment a run
// starts, and at once when the page goes with a change still waiting (closing or reloading
// within the 1.5 s). A batch the user empties (Clear All, the last file removed) has nothing
// left to recover: its saved session is removed.
import { batchSessionCount, batchSessionLastAction, buildBatchSessionState } from './session';
import type { BatchProcessorState } from './types';

export const BATCH_SAVE_DELAY_MS = 1500;

export interface SaverDeps {
  save(state: Record<string, unknown>, itemCount: number, lastAction: string): void;
  /** Removes the saved session (the batch was emptied). */
  remove(): void;
  setTimer?: (fn: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
}

const watched = (s: BatchProcessorState) => [
  s.queue,
  s.intake,
  s.globalSettings,
  s.longSampleHandling,
  s.outputMode,
  s.completedCount,
  s.errorCount,
];

const isEmpty = (s: BatchProcessorState) => batchSessionCount(s) === 0;

/** Files chosen, added or read, or a setting of the batch or of an item changed: saved now. */
function savesAtOnce(prev: BatchProcessorState, next: BatchProcessorState): boolean {
  if (
    prev.intake !== next.intake ||
    prev.globalSettings !== next.globalSettings ||
    prev.longSampleHandling !== next.longSampleHandling ||
    prev.outputMode !== next.outputMode
  )
    return true;
  if (prev.queue === next.queue) return false;
  const before = new Map(prev.queue.map((item) => [item.id, item]));
  return next.queue.some((item) => {
    const was = before.get(item.id);
    return (
      !was ||
      was.useGlobalSettings !== item.useGlobalSettings ||
      was.customSettings !== item.customSettings
    );
  });
}

export function createBatchSessionSaver(deps: SaverDeps) {
  const setTimer = deps.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
  const clearTimer = deps.clearTimer ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>));
  let pending: unknown = null;
  let latest: BatchProcessorState | null = null;
  const drop = () => {
    if (pending !== null) clearTimer(pending);
    pending = null;
  };
  const saveNow = (s: BatchProcessorState) =>
    deps.save(
      buildBatchSessionState(s) as unknown as Record<string, unknown>,
      batchSessionCount(s),
      batchSessionLastAction(s),
    );
  return {
    onState(prev: BatchProcessorState, next: BatchProcessorState) {
      latest = next;
      if (!isEmpty(prev) && isEmpty(next)) {
        drop();
        deps.remove();
        return;
      }
      if (!prev.isProcessing && next.isProcessing) {
        drop();
        if (!isEmpty(next)) saveNow(next);
        return;
      }
      if (isEmpty(next)) {
        drop();
        return;
      }
      // Files chosen during a run are kept at once too; the rest waits for the run's end.
      if (next.isProcessing) {
        if (prev.intake !== next.intake) saveNow(next);
        return;
      }
      const a = watched(prev);
      const b = watched(next);
      if (a.every((value, i) => value === b[i])) return;
      drop();
      if (savesAtOnce(prev, next)) return saveNow(next);
      pending = setTimer(() => {
        pending = null;
        if (latest && !isEmpty(latest) && !latest.isProcessing) saveNow(latest);
      }, BATCH_SAVE_DELAY_MS);
    },
    /** Writes a save still waiting for its quiet time now (the page is going). */
    flush() {
      if (pending === null) return;
      drop();
      if (latest && !isEmpty(latest) && !latest.isProcessing) saveNow(latest);
    },
    dispose: drop,
  };
}
