// Why a split the page was running is no longer running when the page starts: the program
// was closed, the page's process ended, or the page was loaded again. Each cause has its own
// words; a marker in the page's session storage (kept across loads of the page, not across
// starts of the program) tells a new start from the same run.
import { pageEndsBeforeThisPage } from '../core';

export type StopCause = 'closed' | 'page-ended' | 'reloaded';

const WHEN: Record<StopCause, string> = {
  closed: 'The split stopped when the app was closed.',
  'page-ended': "The split stopped when Tamblewick's page stopped and was loaded again.",
  reloaded: 'The split stopped when the page was loaded again.',
};

/** The splitter's text for a split that stopped for this cause. */
export const stoppedText = (cause: StopCause) => `${WHEN[cause]} Try again.`;
/** The notice's text, shown away from the splitter. */
export const stoppedNotice = (cause: StopCause) =>
  `${WHEN[cause]} Open Stem Splitter to try again.`;

/** The session-storage key naming the split this run of the program started last. */
export const RUN_JOB_KEY = 'tamblewick_stems_job_this_run';

export function markJobOfThisRun(jobId: string): void {
  try {
    sessionStorage.setItem(RUN_JOB_KEY, jobId);
  } catch {
    /* no session storage: a stop is then told as the program's close */
  }
}

export function unmarkJobOfThisRun(jobId: string): void {
  try {
    if (sessionStorage.getItem(RUN_JOB_KEY) === jobId) sessionStorage.removeItem(RUN_JOB_KEY);
  } catch {
    /* no session storage */
  }
}

function startedThisRun(jobId: string | undefined): boolean {
  try {
    return !!jobId && sessionStorage.getItem(RUN_JOB_KEY) === jobId;
  } catch {
    return false;
  }
}

/** Why the split with this id stopped, as this page can tell. */
export async function stopCause(jobId: string | undefined): Promise<StopCause> {
  if (!startedThisRun(jobId)) return 'closed';
  return (await pageEndsBeforeThisPage()).length > 0 ? 'page-ended' : 'reloaded';
}
