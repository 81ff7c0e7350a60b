// Runs a benchmark as its make target does, in smoke mode (BENCH_SMOKE=1), for the suites'
// smoke checks of every benchmark.
import { spawn } from 'node:child_process';
import { repoRoot } from './paths';

interface Ran {
  code: number | null;
  output: string;
}

/** Runs `command` from the repository in smoke mode; its exit code and output, both streams. */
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
