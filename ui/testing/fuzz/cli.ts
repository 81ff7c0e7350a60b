// The UI fuzz runner's command line, started through Vite by run.mjs:
//   node testing/fuzz/run.mjs [--runs N] [--seed S] [--target NAME] [--out FOLDER]
//   node testing/fuzz/run.mjs --target NAME --reproduce FILE
//   node testing/fuzz/run.mjs --list
// Runs every discovered target (or one) for N runs each; a failure is written to FOLDER
// as a reproducer and the exit status is 1. --list prints the targets' names, one a line.
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { discoverFuzzTargets, runFuzzTarget, writeReproducer } from './fuzzRunner';

const UI_ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

function option(name: string): string | undefined {
  const at = process.argv.indexOf(`--${name}`);
  return at >= 0 ? process.argv[at + 1] : undefined;
}

async function main(): Promise<number> {
  const runs = Number(option('runs') ?? 2000);
  const seed = Number(option('seed') ?? 1);
  const only = option('target');
  const out = resolve(option('out') ?? join(UI_ROOT, '..', 'fuzz-failures', 'ui'));
  const targets = (await discoverFuzzTargets(UI_ROOT)).filter(
    ({ target }) => only === undefined || target.name === only,
  );
  if (process.argv.includes('--list')) {
    for (const { target } of targets) console.log(target.name);
    return 0;
  }
  if (targets.length === 0) {
    console.error(only ? `no fuzz target named ${only}` : 'no fuzz targets found');
    return 2;
  }
  const reproduce = option('reproduce');
  if (reproduce) {
    const input = new Uint8Array(readFileSync(reproduce));
    await targets[0].target.check(input);
    console.log(`${targets[0].target.name}: ${reproduce} passes`);
    return 0;
  }
  let failed = false;
  for (const { file, target } of targets) {
    const report = await runFuzzTarget(target, { runs, seed });
    for (const failure of report.failures) {
      failed = true;
      const path = writeReproducer(out, failure);
      console.error(`${target.name} (${file}) run ${failure.run}: ${failure.message}`);
      console.error(
        `  reproduce: node testing/fuzz/run.mjs --target ${target.name} --reproduce ${path}`,
      );
    }
    if (report.failures.length === 0)
      console.log(`${target.name}: ${report.runs} runs, no failure`);
  }
  return failed ? 1 : 0;
}

main().then(
  (status) => process.exit(status),
  (error) => {
    console.error(error);
    process.exit(2);
  },
);
