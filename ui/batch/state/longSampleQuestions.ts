// Sources over the devices' 40 s limit are asked about when they are added (or restored), one
// question at a time, so a run never waits on a question nobody sees; each answer stays on its
// item for the run.
import { BATCH_MAX_SAMPLE_SECONDS, pitchUpOctaves } from '../pipeline/shaping';
import type {
  BatchProcessorState,
  BatchQueueItem,
  LongSampleDecision,
  LongSampleHandling,
  LongSampleMode,
} from './types';

/**
 * How a long source is handled: its own answer, else the batch's mode; "ask" as well when the
 * answer cannot bring it under the limit (pitching up a source too long even two octaves up).
 */
export function longSourceHandling(
  duration: number,
  answer: LongSampleDecision | undefined,
  mode: LongSampleMode,
): LongSampleMode {
  const chosen = answer ?? mode;
  return chosen === 'pitch_up' && pitchUpOctaves(duration) === null ? 'ask' : chosen;
}

/** Items over the limit become "long_sample" while their handling asks (see above). */
export function markLongSources(
  items: readonly BatchQueueItem[],
  handling: LongSampleHandling,
): BatchQueueItem[] {
  return items.map((item) =>
    item.duration > BATCH_MAX_SAMPLE_SECONDS &&
    item.status === 'ready' &&
    longSourceHandling(item.duration, item.longSampleDecision, handling.mode) === 'ask'
      ? { ...item, status: 'long_sample' }
      : item,
  );
}

/** With no question open, asks about the first long source not asked about yet. */
export function askNextLongSource(state: BatchProcessorState): BatchProcessorState {
  if (state.showLongSampleModal) return state;
  const next = state.queue.find((item) => item.status === 'long_sample' && !item.longSampleAsked);
  if (!next) return state;
  const asked: BatchQueueItem = { ...next, longSampleAsked: true };
  return {
    ...state,
    queue: state.queue.map((item) => (item.id === next.id ? asked : item)),
    showLongSampleModal: true,
    longSampleDecisionItem: asked,
  };
}

/** A mode that no longer asks leaves the sources not yet asked about ready, to be handled by it. */
export function settleWaitingLongSources(
  queue: BatchQueueItem[],
  mode: LongSampleHandling['mode'] | undefined,
): BatchQueueItem[] {
  if (mode === undefined || mode === 'ask') return queue;
  return queue.map((item) =>
    item.status === 'long_sample' &&
    !item.longSampleAsked &&
    longSourceHandling(item.duration, undefined, mode) !== 'ask'
      ? { ...item, status: 'ready' }
      : item,
  );
}

/**
 * Whether a source waiting for a run will be skipped as too long: answered "Skip", or meeting
 * a handling that skips every long source. It is not ready to process, and says so.
 */
export function skippedAsTooLong(item: BatchQueueItem, handling: LongSampleHandling): boolean {
  if (item.status !== 'ready' || item.duration <= BATCH_MAX_SAMPLE_SECONDS) return false;
  return (item.longSampleDecision ?? handling.mode) === 'skip';
}
