// The benchmarks of the real program run once on their smallest input (BENCH_SMOKE=1, figures
// not judged): the editor's import, typing and splitter preview in the program, the splitter's
// results view of a placed split, and one hostile archive through every reader in a memory
// cgroup. Each must finish and print its figures, so a benchmark that no longer runs fails the
// suite. (The browser build's benchmarks: browser/benchSmoke.e2e.ts.)
import { describe, expect, it } from 'vitest';
import { labelledLines, runBench } from '../support/benchRun';

const tsx = 'e2e/node_modules/.bin/tsx';

describe('every benchmark of the program runs', () => {
  it('the editor and the splitter preview in the program', async () => {
    const ran = await runBench([tsx, 'bench/editor/program.ts']);
    expect(ran.code, ran.output.slice(-2000)).toBe(0);
    const lines = labelledLines(ran.output);
    for (const part of ['editor import', 'typing in the program', 'stem splitter preview in'])
      expect(
        lines.some((l) => l.includes(part)),
        `${part}: ${ran.output.slice(-2000)}`,
      ).toBe(true);
  }, 300_000);

  it('the stem splitter results view', async () => {
    const ran = await runBench([tsx, 'bench/stems-memory/run.ts']);
    expect(ran.code, ran.output.slice(-2000)).toBe(0);
    expect(labelledLines(ran.output).length, ran.output.slice(-2000)).toBe(2);
  }, 300_000);

  it('hostile archives in a memory cgroup', async () => {
    const ran = await runBench([tsx, 'bench/hostile/run.ts']);
    expect(ran.code, ran.output.slice(-2000)).toBe(0);
    // the table's head and one row for each reader of the one archive
    expect(ran.output).toContain('Memory cgroup: ');
    expect(ran.output).toContain('| a tiny archive declaring 2 GiB |');
  }, 300_000);
});
