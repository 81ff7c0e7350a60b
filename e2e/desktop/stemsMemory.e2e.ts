// The results view of a split holds what it shows, not the stems: with a finished four-stem
// split placed in the jobs folder, the program and its page's process take no more memory
// for a 10-minute split (846 MB of float stems) than for a 30-second one, while every
// thumbnail is drawn and a stem plays, and after the view is left. Nothing here is timed;
// `make bench-stems-memory` prints the figures for a 15-minute split.
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { launchDesktop, makeHome } from '../support/desktop';
import { screenshotDir } from '../support/paths';
import {
  placeFinishedJob,
  visitResultsView,
  type MemoryFigures,
  type ResultsViewMemory,
} from '../support/stemsMemory';

/** What a longer song may add: far below one stem of it (a 10-minute stem is 202 MiB). */
const ALLOWANCE_MIB = 120;

async function measure(seconds: number): Promise<ResultsViewMemory> {
  const home = makeHome();
  try {
    placeFinishedJob(home, seconds);
    const app = await launchDesktop({ home });
    try {
      return await visitResultsView(app, {
        restMs: 2_000,
        afterMs: 0,
        collectGarbage: true,
        screenshot: join(screenshotDir, `stems-memory-${seconds}s.png`),
      });
    } finally {
      await app.stop();
    }
  } finally {
    rmSync(home.root, { recursive: true, force: true });
  }
}

const total = (m: MemoryFigures) => m.host + m.page;

describe('the results view of a long split', () => {
  it('costs no more for a 10-minute split than for a 30-second one', async () => {
    const short = await measure(30);
    const long = await measure(600);
    const report = JSON.stringify({ short, long });
    expect(total(long.drawn) - total(short.drawn), report).toBeLessThan(ALLOWANCE_MIB);
    expect(total(long.peak) - total(short.peak), report).toBeLessThan(ALLOWANCE_MIB);
    expect(total(long.after) - total(short.after), report).toBeLessThan(ALLOWANCE_MIB);
  }, 900_000);
});
