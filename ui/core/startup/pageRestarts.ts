// The page loaded again after its process ended (a crash, the system ending it for memory):
// the host keeps each end for the new page, which tells the user what happened and what it
// means for their work.
import { isDesktopHost, takePageRestarts, type PageRestart } from '../../host';
import { sessionLog } from '../diagnostics/sessionLog';

const HOW: Record<PageRestart['status'], string> = {
  crashed: 'crashed',
  killed: 'was ended by the system (often when the computer runs short of memory)',
  abnormal: 'stopped unexpectedly',
  normal: 'stopped',
};

/** The notice for the ends the host kept, or null for none. */
export function pageRestartNotice(ends: PageRestart[]): { title: string; message: string } | null {
  if (ends.length === 0) return null;
  const last = ends[ends.length - 1];
  const what =
    ends.length === 1
      ? `Tamblewick's page ${HOW[last.status]}, and it was loaded again.`
      : `Tamblewick's page stopped ${ends.length} times (the last time it ${HOW[last.status]}), and it was loaded again.`;
  return {
    title: 'The Page Was Loaded Again',
    message: `${what} What the page had not saved yet is gone, and work it was running (a split, a transfer to the device) stopped: start it again. Saved work and your library are kept.`,
  };
}

let endsAtThisStart: Promise<PageRestart[]> | null = null;

/**
 * The ends of the page's process the host kept for this page, asked once (the host answers
 * them once): every reader of this page sees the same list. Empty outside the desktop program.
 */
export function pageEndsBeforeThisPage(): Promise<PageRestart[]> {
  endsAtThisStart ??= isDesktopHost()
    ? takePageRestarts().then((ends) => {
        for (const end of ends)
          sessionLog(
            'warn',
            `[Startup] The page's process ended (${end.status}, code ${end.exitCode})`,
          );
        return ends;
      })
    : Promise.resolve([]);
  // A host that cannot say is taken as one with nothing to say; the next page asks again.
  endsAtThisStart = endsAtThisStart.catch((error) => {
    console.warn('Reading the page restarts failed:', error);
    return [];
  });
  return endsAtThisStart;
}

/** For tests: the next reader asks the host again. */
export function forgetPageEndsForTests(): void {
  endsAtThisStart = null;
}

/** The notice for this start, from the host's kept ends (the desktop program only). */
export async function takePageRestartNotice(): Promise<{ title: string; message: string } | null> {
  return pageRestartNotice(await pageEndsBeforeThisPage());
}
