// Every benchmark of the browser build run once on its smallest input (BENCH_SMOKE=1, figures not
// judged): it must finish, exit 0 and print its figure lines with the machine label, so a
// benchmark that no longer runs fails the suite instead of on the day someone measures with it.
// The benchmarks of the real program run in desktop/benchSmoke.e2e.ts, the native ones in the
// native suite (bench/CMakeLists.txt).
import { describe, expect, it } from 'vitest';
import { labelledLines, runBench } from '../support/benchRun';

// The longest first (on two busy cores: 17-37 s for the first four, 5-17 s for the rest), so
// the last of them do not start when the others are done.
const BENCHES = [
  'editor',
  'viewer',
  'idle',
  'exports',
  'transfer',
  'insights',
  'convert',
  'autosampler',
  'batch',
  'audio',
  'protocol',
  'stretch',
] as const;

// Three at a time: each is mostly one Chromium page waiting on its own work.
const AT_ONCE = 3;
let running = 0;
const waiting: (() => void)[] = [];
async function inTurn<T>(work: () => Promise<T>): Promise<T> {
  if (running >= AT_ONCE) await new Promise<void>((r) => waiting.push(r));
  running++;
  try {
    return await work();
  } finally {
    running--;
    waiting.shift()?.();
  }
}

describe.concurrent('every benchmark of the browser build runs', () => {
  it.each(BENCHES)(
    '%s',
    async (name) => {
      const ran = await inTurn(() => runBench(['node', `bench/${name}/run.mjs`]));
      expect(ran.code, ran.output.slice(-2000)).toBe(0);
      expect(labelledLines(ran.output).length, ran.output.slice(-2000)).toBeGreaterThan(0);
    },
    240_000,
  );
});
