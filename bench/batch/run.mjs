// Batch benchmark: the real batch runner in headless Chromium over 10 s stereo items with every
// processing switch on, one item and then 32; prints items per second and the ratio of the
// per-item time of the 32-item run to the single item's (at most 1.2).
import { runPageBench } from '../pageBench.mjs';
import { labelled } from '../machine.mjs';
import { judged, smokeOr } from '../smoke.mjs';

const LIMIT = 1.2;
const sizes = smokeOr({ seconds: 1, many: 2 }, { seconds: 10, many: 32 });
const { single, many } = await runPageBench('bench/batch/benchPage.ts', sizes);
for (const r of [single, many]) {
  console.log(
    labelled(
      `${r.count} item(s): ${r.elapsedMs.toFixed(0)} ms, ${((r.count * 1000) / r.elapsedMs).toFixed(2)} items per second, ` +
        `${r.completed} complete, ${r.errors} errors, ZIP ${r.zipBytes} bytes`,
    ),
  );
}
const ratio = many.elapsedMs / many.count / single.elapsedMs;
console.log(
  labelled(
    `ratio: ${ratio.toFixed(2)} (per-item time of the 32-item run / single item; limit ${LIMIT})`,
  ),
);
const complete = single.errors === 0 && many.errors === 0 && many.completed === sizes.many;
const ok = complete && judged(ratio <= LIMIT);
console.log(ok ? 'PASS' : 'FAIL');
process.exit(ok ? 0 : 1);
