// What the stem splitter's results view of a 15-minute split costs the real program: a finished
// four-stem split is placed in the jobs folder as the service leaves one (1.27 GB of float
// stems), the program starts, rests on another page, and then shows "Stems Ready" with every
// thumbnail, plays one stem alone and then all of them for a few seconds each, and leaves the
// view again. It prints the peak of the program and of its page's process above what they held
// at rest, and what they still hold after the view was left. A measuring tool, not a test.
//   flock /tmp/tamblewick-desktop-e2e.lock e2e/node_modules/.bin/tsx bench/stems-memory/run.ts
// STEMS_BENCH_SECONDS sets another length, STEMS_BENCH_SCREENSHOT saves the drawn view.
import { rmSync } from 'node:fs';
import { loadavg } from 'node:os';
import { launchDesktop, makeHome } from '../../e2e/support/desktop';
import { placeFinishedJob, visitResultsView, type PageHeld } from '../../e2e/support/stemsMemory';
import { labelled } from '../machine.mjs';
import { smokeOr } from '../smoke.mjs';

const SECONDS = Number(process.env.STEMS_BENCH_SECONDS ?? smokeOr(10, 15 * 60));
const LISTEN_MS = smokeOr(500, 4_000);

const load = () =>
  loadavg()
    .map((l) => l.toFixed(2))
    .join(' ');
const round = (v: number) => `${Math.round(v)}`;
const signed = (v: number) => (Math.round(v) < 0 ? round(v) : `+${round(v)}`);
const length = (s: number) => (s % 60 === 0 ? `${s / 60}-minute` : `${s}-second`);

async function main(): Promise<void> {
  const home = makeHome();
  try {
    const placed = placeFinishedJob(home, SECONDS);
    const app = await launchDesktop({ home });
    try {
      const m = await visitResultsView(app, {
        restMs: smokeOr(500, 8_000),
        listenMs: LISTEN_MS,
        afterMs: smokeOr(500, 20_000),
        screenshot: process.env.STEMS_BENCH_SCREENSHOT,
        collectGarbage: true,
      });
      const heap = (h: PageHeld) =>
        `script heap ${round(h.heapUsed)} of ${round(h.heapTotal)} MiB, ${h.audioNodes} audio nodes, ` +
        `audio contexts: ${h.contexts.join(', ') || 'none'}`;
      const where = `load ${load()}`;
      // The view runs page code and the stem service's file reads: no engine kernels.
      console.log(
        labelled(
          `results view of a ${length(SECONDS)} split: ${round(m.peak.host + m.peak.page)} MiB above idle ` +
            `(program ${signed(m.peak.host)} MiB, page ${signed(m.peak.page)} MiB, peak; ` +
            `${placed.stems.length} stems, thumbnails, a stem alone and all together for ${LISTEN_MS / 1000} s each; ${where})`,
        ),
      );
      console.log(
        labelled(
          `  thumbnails drawn in ${m.drawnSeconds.toFixed(1)} s, ${round(m.drawn.host + m.drawn.page)} MiB ` +
            `above idle by then; as the view closed: program ${signed(m.closed.host)} MiB, page ` +
            `${signed(m.closed.page)} MiB; 20 s after: program ${signed(m.left.host)} MiB, ` +
            `page ${signed(m.left.page)} MiB against idle; after a forced collection then: program ` +
            `${signed(m.after.host)} MiB, page ${signed(m.after.page)} MiB (resident; ${where})`,
        ),
      );
      console.log(
        `  idle: program ${round(m.rest.host)} MiB, page ${round(m.rest.page)} MiB (resident); ${heap(m.held.rest)}`,
      );
      console.log(`  20 s after leaving: ${heap(m.held.left)}`);
      console.log(`  after the forced collection: ${heap(m.held.after)}`);
    } finally {
      await app.stop();
    }
  } finally {
    rmSync(home.root, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
