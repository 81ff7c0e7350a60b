import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it, vi } from 'vitest';
import { discoverFuzzTargets, findFuzzFiles, runFuzzTarget, writeReproducer } from './fuzzRunner';
import type { FuzzTarget } from './fuzzTarget';
import { mutateSeed, seededRandom } from './mutate';

const UI_ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
// A short run of every target belongs to the unit suite; `make fuzz-ui` runs longer.
const RUNS = 300;

const targets = await discoverFuzzTargets(UI_ROOT);

describe('UI fuzz targets', () => {
  it('are found beside their readers', () => {
    expect(findFuzzFiles(UI_ROOT).length).toBe(targets.length);
    expect(targets.map(({ target }) => target.name)).toEqual(
      expect.arrayContaining([
        'sfz',
        'opxy',
        'op1',
        'tnge',
        'wav-aiff',
        'wav-core',
        'zip-directory',
      ]),
    );
  });

  it.each(targets.map(({ file, target }) => [target.name, file, target] as const))(
    '%s (%s) keeps its properties for a short run',
    async (_name, _file, target) => {
      const report = await runFuzzTarget(target, { runs: RUNS, seed: 20261217 });
      expect(report.failures.map((f) => `run ${f.run}: ${f.message}`)).toEqual([]);
      expect(report.runs).toBe(target.seeds().length + RUNS);
    },
    120_000,
  );
});

describe('the fuzz runner', () => {
  // A reader with a planted fault: it "crashes" on any input holding the byte 0xff.
  const planted: FuzzTarget = {
    name: 'planted',
    seeds: () => [new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8])],
    check(input) {
      if (input.includes(0xff)) throw new Error('planted fault');
    },
  };

  it('finds a planted fault, keeps its input and writes a reproducer that replays it', async () => {
    const report = await runFuzzTarget(planted, { runs: 20000, seed: 3 });
    expect(report.failures).toHaveLength(1);
    const [failure] = report.failures;
    expect(failure.message).toBe('Error: planted fault');
    expect(failure.input.includes(0xff)).toBe(true);
    expect(report.runs).toBe(failure.run + 1);
    const folder = mkdtempSync(join(tmpdir(), 'tw-fuzz-'));
    try {
      const path = writeReproducer(folder, failure);
      expect(() => planted.check(new Uint8Array(readFileSync(path)))).toThrow('planted fault');
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  it("keeps a reader's console output out of the run and gives the console back", async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    try {
      const chatty: FuzzTarget = {
        name: 'chatty',
        seeds: () => [new Uint8Array([1, 2, 3])],
        check: () => console.warn('event truncated'),
      };
      const report = await runFuzzTarget(chatty, { runs: 20 });
      expect(report.runs).toBe(21);
      expect(warn).not.toHaveBeenCalled();
      console.warn('after the run');
      expect(warn).toHaveBeenCalledWith('after the run');
    } finally {
      warn.mockRestore();
    }
  });

  it('mutates the same way from the same seed, and differently from another', () => {
    const seeds = [new Uint8Array(64).map((_, i) => i)];
    const inputs = (seed: number) => {
      const pick = seededRandom(seed);
      return Array.from({ length: 50 }, () => Array.from(mutateSeed(seeds, pick)));
    };
    expect(inputs(9)).toEqual(inputs(9));
    expect(inputs(9)).not.toEqual(inputs(10));
    // The mutations reach every kind of change: shorter, longer and same-length inputs.
    const lengths = new Set(inputs(9).map((input) => Math.sign(input.length - 64)));
    expect(lengths).toEqual(new Set([-1, 0, 1]));
  });
});

describe('the fuzz command line', () => {
  // `make fuzz-ui` starts it outside the unit suite: every target has to load there too,
  // readers that import assets or the build's settings included.
  const cli = (args: string[]) =>
    spawnSync(process.execPath, [join(UI_ROOT, 'testing/fuzz/run.mjs'), ...args], {
      cwd: UI_ROOT,
      encoding: 'utf8',
      timeout: 110_000,
    });

  it('loads and runs every target', () => {
    const folder = mkdtempSync(join(tmpdir(), 'tw-fuzz-cli-'));
    try {
      const run = cli(['--runs', '2', '--out', folder]);
      expect(run.stderr).toBe('');
      expect(run.status).toBe(0);
      for (const { target } of targets)
        expect(run.stdout).toContain(
          `${target.name}: ${target.seeds().length + 2} runs, no failure`,
        );
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  }, 120_000);

  it('lists every target by name, for the long runs', () => {
    const run = cli(['--list']);
    expect(run.status).toBe(0);
    expect(run.stdout.trim().split('\n')).toEqual(targets.map(({ target }) => target.name));
  }, 120_000);

  it('replays an input file against one target', () => {
    const folder = mkdtempSync(join(tmpdir(), 'tw-fuzz-cli-'));
    try {
      const target = targets.find(({ target }) => target.name === 'wav-core')!.target;
      const path = join(folder, 'input.bin');
      writeFileSync(path, target.seeds()[0]);
      const run = cli(['--target', 'wav-core', '--reproduce', path]);
      expect(run.status).toBe(0);
      expect(run.stdout).toContain(`wav-core: ${path} passes`);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  }, 120_000);
});
