// Loads a TypeScript module that imports the UI's sources the way the built UI gets them:
// Vite's module runner (from ui/node_modules) resolves assets such as the device pictures
// and defines `import.meta.env`, which plain Node and tsx leave out.
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const uiRoot = join(dirname(fileURLToPath(import.meta.url)), '..', 'ui');
const require = createRequire(join(uiRoot, 'package.json'));

/**
 * Gives this process the in-memory IndexedDB the unit tests use: Node has none, and the
 * device client keeps its sample cache there.
 */
export async function provideIndexedDb() {
  await import(pathToFileURL(require.resolve('fake-indexeddb/auto')).href);
}

/** The exports of the module at `file` (an absolute path), run with ui/ as Vite's root. */
export async function importUiModule(file) {
  const { runnerImport } = await import(pathToFileURL(require.resolve('vite')).href);
  const { module } = await runnerImport(file, {
    root: uiRoot,
    configFile: false,
    logLevel: 'error',
  });
  return module;
}
