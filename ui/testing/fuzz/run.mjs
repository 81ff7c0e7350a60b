/* global process */
// Runs the fuzz command line (cli.ts) through Vite's module runner, so the readers under test
// load as they do in the page and the unit suite: asset imports, import.meta.env and the
// build's defines resolved by the project's Vite config. Arguments go on to cli.ts.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createServer, createServerModuleRunner } from 'vite';

const uiRoot = dirname(dirname(dirname(fileURLToPath(import.meta.url))));
// Vite's cache of its own for this run, so a run never writes into node_modules (where a
// running dev server or test keeps its cache)
const cacheDir = mkdtempSync(join(tmpdir(), 'tw-fuzz-vite-'));
process.on('exit', () => rmSync(cacheDir, { recursive: true, force: true }));
const server = await createServer({
  root: uiRoot,
  cacheDir,
  configFile: `${uiRoot}/vite.config.ts`,
  server: { middlewareMode: true, hmr: false, ws: false },
  appType: 'custom',
  logLevel: 'error',
  // no page is served: no browser dependency bundles to discover
  optimizeDeps: { noDiscovery: true, entries: [] },
});
const runner = createServerModuleRunner(server.environments.ssr, { hmr: false });
try {
  // cli.ts ends the process with its own status once its runs are done
  await runner.import('/testing/fuzz/cli.ts');
} catch (error) {
  process.stderr.write(`fuzz runner could not start: ${error?.stack ?? error}\n`);
  process.exit(2);
}
