// Every benchmark of the browser build run once on its smallest input (BENCH_SMOKE=1, figures not
// judged): it must finish, exit 0 and print its figure lines with the machine label, so a
// benchmark that no longer runs fails the suite instead of on the day someone measures with it.
// The benchmarks of the real program run in desktop/benchSmoke.e2e.ts, the native ones in the
// native suite (bench/CMakeLists.txt).
import { spawn } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { repoRoot } from '../support/paths';

const BENCHES = [
  'protocol',
  'audio',
  'stretch',
  'convert',
  'insights',
  'batch',
  'exports',
  'autosampler',
  'viewer',
  'transfer',
  'editor',
  'idle',
] as const;

interface Ran {
  code: number | null;
  output: string;
}

/** Runs `node bench/<name>/run.mjs` in smoke mode; its output, both streams. */
export function runBench(command: string[], env: Record<string, string> = {}): Promise<Ran> {
  return new Promise((resolve, reject) => {
    const child = spawn(command[0], command.slice(1), {
      cwd: repoRoot,
      env: { ...process.env, BENCH_SMOKE: '1', ...env },
    });
    let output = '';
    child.stdout.on('data', (d: Buffer) => (output += d.toString()));
    child.stderr.on('data', (d: Buffer) => (output += d.toString()));
    child.on('error', reject);
    child.on('close', (code) => resolve({ code, output }));
  });
}

/** The lines that print a figure: every one ends with the machine label. */
export const labelledLines = (output: string) =>
  output.split('\n').filter((line) => / \[[^\]]*; kernels: [^\]]*\]$/.test(line));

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
