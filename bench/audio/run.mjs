// Runs the audio benchmark headless: Vite's module runner loads the TypeScript sources
// from ui/ (its node_modules supply Vite). Usage: node bench/audio/run.mjs
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { judged } from '../smoke.mjs';
import { importUiModule } from '../uiModule.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { runAudioBench } = await importUiModule(join(here, 'audioBench.ts'));
const withinBudget = runAudioBench();
process.exit(judged(withinBudget) ? 0 : 1);
