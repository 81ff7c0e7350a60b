// Runs the protocol benchmark headless: Vite's module runner loads the device client and
// the emulator from ui/ as the built UI has them. Usage: node bench/protocol/run.mjs [iterations]
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { smokeOr } from '../smoke.mjs';
import { importUiModule, provideIndexedDb } from '../uiModule.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const iterations = Number(process.argv[2] ?? smokeOr(1, 5));
if (!Number.isInteger(iterations) || iterations < 1) {
  console.error(`iterations must be a whole number of at least 1, not "${process.argv[2]}"`);
  process.exit(2);
}
await provideIndexedDb();
const { runProtocolBench } = await importUiModule(join(here, 'bench-protocol.ts'));
try {
  await runProtocolBench(iterations);
} catch (error) {
  console.error(error);
  process.exit(1);
}
