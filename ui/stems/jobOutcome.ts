// What a split's events and its end make of the store's job and error: progress that never
// falls, the wait for a stopped split, a failure told by its kind, and a split the last run
// stopped in.
import type { ErrorKind } from '../core';
import type { RunningJobRecord } from './runningJob';
import { stoppedText, type StopCause } from './stopCause';
import type { StemsError, StemsJob, StemsStoreState } from './types';

/** The job after a progress event of its own: pct never falls; the work is timed from separating on. */
export function progressed(
  job: StemsJob,
  event: Pick<StemsJob, 'pct' | 'stage'>,
  now: number,
): StemsJob {
  const pct = Math.max(job.pct, event.pct);
  const working = event.stage !== 'preparing';
  const workFrom = job.workFrom ?? (working ? { at: now, pct } : undefined);
  const rose = working && pct > job.pct;
  return {
    ...notWaiting(job),
    pct,
    stage: event.stage,
    lastEventAt: now,
    ...(workFrom ? { workFrom } : {}),
    ...(rose ? { workAt: { at: now, pct } } : {}),
  };
}

/** The job without its wait for a stopped split. */
export function notWaiting(job: StemsJob): StemsJob {
  if (!job.waitingForStopped) return job;
  const rest = { ...job };
  delete rest.waitingForStopped;
  return rest;
}

/**
 * What a separation call that failed leaves on screen: a stopped split ends silently and
 * clears the error ("cancelled"), one refused while a pack operation runs ends silently and
 * keeps the last error ("busy"); any other failure is the error shown, with its way on.
 */
export function separationFailure(
  kind: ErrorKind,
  stage: StemsError['stage'],
  message: string,
): StemsError | 'cancelled' | 'busy' {
  if (kind === 'cancelled' || kind === 'busy') return kind;
  return {
    stage,
    message,
    ...(kind === 'not-found' ? { needsPack: true as const } : {}),
    ...(kind === 'too-large' ? { tooLong: true as const } : {}),
  };
}

/** The store's error and source after a split the last run stopped in, told by its cause. */
export function stoppedState(
  record: RunningJobRecord,
  cause: StopCause,
): Pick<StemsStoreState, 'error' | 'lastSourceName' | 'lastSourcePath'> {
  const sourcePath = record.sourcePath;
  return {
    error: { stage: 'interrupted', message: stoppedText(cause) },
    lastSourceName: record.sourceName ?? null,
    // A staged copy was swept at start-up, so there is nothing left to retry with.
    lastSourcePath: sourcePath.includes('stems-inputs') ? null : sourcePath,
  };
}
