// Runs property fuzz targets for a given number of runs (never a duration): every run
// mutates a seed deterministically, a failure keeps its input and message, and a
// reproducer file holds the input so the failure can be replayed with the same check.
import { mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { pathToFileURL } from 'node:url';
import type { FuzzTarget } from './fuzzTarget';
import { mutateSeed, seededRandom } from './mutate';

export interface FuzzFailure {
  target: string;
  run: number;
  message: string;
  input: Uint8Array;
}

export interface FuzzReport {
  target: string;
  runs: number;
  failures: FuzzFailure[];
}

export interface FuzzOptions {
  runs: number;
  seed?: number;
  /** Stop after this many failures (default 1: the first one is what a developer fixes). */
  maxFailures?: number;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? `${error.name}: ${error.message}` : String(error);
}

const CONSOLE_METHODS = ['log', 'info', 'warn', 'error', 'debug'] as const;

/**
 * Runs the seeds themselves, then `runs` mutated inputs, checking each. The readers' own
 * diagnostics ("event truncated" and the like) would come once per mutated input, so the
 * console is quiet while the checks run; failures come back in the report.
 */
export async function runFuzzTarget(target: FuzzTarget, options: FuzzOptions): Promise<FuzzReport> {
  const seeds = target.seeds();
  const pick = seededRandom(options.seed ?? 1);
  const failures: FuzzFailure[] = [];
  const maxFailures = options.maxFailures ?? 1;
  const total = seeds.length + options.runs;
  const kept = CONSOLE_METHODS.map((method) => [method, console[method]] as const);
  for (const method of CONSOLE_METHODS) console[method] = () => undefined;
  let run = 0;
  try {
    for (; run < total && failures.length < maxFailures; run++) {
      const input = run < seeds.length ? seeds[run] : mutateSeed(seeds, pick);
      try {
        await target.check(input);
      } catch (error) {
        failures.push({ target: target.name, run, message: messageOf(error), input });
      }
    }
  } finally {
    for (const [method, write] of kept) console[method] = write;
  }
  return { target: target.name, runs: run, failures };
}

/** Writes a failure's input to `folder` and answers the file's path. */
export function writeReproducer(folder: string, failure: FuzzFailure): string {
  mkdirSync(folder, { recursive: true });
  const path = join(folder, `${failure.target}-run${failure.run}.bin`);
  writeFileSync(path, failure.input);
  return path;
}

const SKIPPED_FOLDERS = new Set(['node_modules', 'dist', '.git', 'coverage']);

/** Every `*.fuzz.ts` file under `root`, sorted. */
export function findFuzzFiles(root: string): string[] {
  const found: string[] = [];
  const walk = (folder: string) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      if (entry.isDirectory()) {
        if (!SKIPPED_FOLDERS.has(entry.name)) walk(join(folder, entry.name));
      } else if (entry.name.endsWith('.fuzz.ts')) {
        found.push(join(folder, entry.name));
      }
    }
  };
  walk(root);
  return found.sort();
}

export interface DiscoveredTarget {
  file: string;
  target: FuzzTarget;
}

/** Imports every fuzz file under `root` and takes its `fuzzTarget` export. */
export async function discoverFuzzTargets(root: string): Promise<DiscoveredTarget[]> {
  const targets: DiscoveredTarget[] = [];
  for (const path of findFuzzFiles(root)) {
    const module = (await import(pathToFileURL(path).href)) as { fuzzTarget?: FuzzTarget };
    if (!module.fuzzTarget) throw new Error(`${relative(root, path)} exports no fuzzTarget`);
    targets.push({ file: relative(root, path), target: module.fuzzTarget });
  }
  return targets;
}
