// Runs the audio benchmark headless: Vite's module runner loads the TypeScript sources
// from ui/ (its node_modules supply Vite). Usage: node bench/audio/run.mjs
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const uiRoot = join(here, '..', '..', 'ui');
const require = createRequire(join(uiRoot, 'package.json'));
const { runnerImport } = await import(pathToFileURL(require.resolve('vite')).href);

const { module } = await runnerImport(join(here, 'audioBench.ts'), {
  root: uiRoot,
  configFile: false,
  logLevel: 'error',
});
const withinBudget = module.runAudioBench();
process.exit(withinBudget ? 0 : 1);
