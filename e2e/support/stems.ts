import type { Page } from 'puppeteer-core';

// Page-side helpers shared by the stem separation tests of the real program.

export interface StemProgress {
  job_id: string;
  stage: string;
  pct: number;
}

type HostWindow = Window & {
  __TAMBLEWICK_HOST__: {
    invoke(name: string, args?: object): Promise<unknown>;
    listen(name: string, handler: (e: { payload: unknown }) => void): () => void;
  };
  __stemProgress: StemProgress[];
};

// Starts recording every "stems://progress" event the page receives.
export function recordStemProgress(page: Page): Promise<void> {
  return page.evaluate(() => {
    const w = window as unknown as HostWindow;
    w.__stemProgress = [];
    w.__TAMBLEWICK_HOST__.listen('stems://progress', (e) =>
      w.__stemProgress.push(e.payload as StemProgress),
    );
  });
}

// The recorded progress events of one job, in arrival order.
export function stemProgressOf(page: Page, jobId: string): Promise<StemProgress[]> {
  return page.evaluate(
    (id) => (window as unknown as HostWindow).__stemProgress.filter((p) => p.job_id === id),
    jobId,
  );
}

// Calls a native command from the page and reports its result or its error text.
export function settledInvoke(
  page: Page,
  name: string,
  args: object,
): Promise<{ ok?: unknown; error?: string }> {
  return page.evaluate(
    async (n, a) => {
      try {
        return { ok: await (window as unknown as HostWindow).__TAMBLEWICK_HOST__.invoke(n, a) };
      } catch (error) {
        return { error: String(error instanceof Error ? error.message : error) };
      }
    },
    name,
    args,
  ) as Promise<{ ok?: unknown; error?: string }>;
}
