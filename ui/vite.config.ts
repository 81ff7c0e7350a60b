/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { readdirSync, readFileSync } from 'node:fs';

// The program's version is written once, in the top-level CMakeLists.txt's project() line;
// the native build reads the same line.
function programVersion(): string {
  const cmake = readFileSync(new URL('../CMakeLists.txt', import.meta.url), 'utf8');
  const found = /project\(\s*\w+\s+VERSION\s+(\d+\.\d+\.\d+)/.exec(cmake);
  if (!found) throw new Error('The top-level CMakeLists.txt names no project VERSION');
  return found[1];
}

// Test files share one module graph and one page per worker (`isolate: false`): most of a
// file's time on two cores was loading React, Mantine and the page again (85 s of the file
// manager's 43 files against 18 s shared). A file keeps a fresh graph of its own when it
// replaces modules or globals (`vi.mock` and the like), or when it relies on module state that
// another file leaves behind; the setup file gives every file fresh storage and an empty page.
const TEST_FILE = /\.test\.tsx?$/;
// modules or globals replaced, the time zone set (directly or by the London clock's import), or
// a desktop or fake host installed (also by the library's harnesses), which modules read once
// and keep (the app-data folder)
const REPLACES_MODULES =
  /\bvi\.(mock|doMock|unmock|stubGlobal|stubEnv|resetModules)\(|process\.env\.TZ\s*=|londonClock|installFakeDesktop|__TAMBLEWICK_HOST__|setFallbackHost|packHarness|libraryHarness/;
const NEEDS_OWN_MODULES = [
  // module-level singletons (registries, offers, the connection) set by an earlier file
  'backup/views/BackupLibraryPanel.test.tsx',
  'core/handoffs/handoffs.test.ts',
  'device/views/DeviceInfoView.test.tsx',
  // the file manager's session bound to its own connection, and the transfer redraws' last
  // flush left on a fake clock run far ahead
  'file-manager/view/FileManagerUploadRedraws.test.tsx',
  'host/webmidi.test.ts',
  'projects/sets/projectSets.test.ts',
  'sample-editor/loading/useStemHandoff.test.tsx',
  'sample-editor/tools/SampleToolsPanel.test.tsx',
  'shell/analytics/WelcomeDialog.test.tsx',
  'shell/help/HelpTip.test.tsx',
  // reads what its module put on the window when first imported, which the setup clears
  'device/debugLog.test.ts',
  // the pack store's app-data folder is chosen once per module graph
  'file-manager/operations/saveAsPack.test.ts',
];
/** Test files under `folder` (a path relative to ui/, '' for ui/ itself). */
function testFiles(root: string, folder = ''): string[] {
  return readdirSync(root + folder, { withFileTypes: true }).flatMap((entry) => {
    const path = folder + entry.name;
    if (entry.isDirectory())
      return ['node_modules', 'dist', 'coverage', 'generated'].includes(entry.name) ||
        entry.name.startsWith('.')
        ? []
        : testFiles(root, `${path}/`);
    return TEST_FILE.test(entry.name) ? [path] : [];
  });
}
function isolatedTestFiles(): string[] {
  const root = new URL('.', import.meta.url).pathname;
  const replacing = testFiles(root).filter((f) =>
    REPLACES_MODULES.test(readFileSync(root + f, 'utf8')),
  );
  return [...new Set([...replacing, ...NEEDS_OWN_MODULES])].sort();
}
const isolated = isolatedTestFiles();

// The desktop program's web view is the Chromium 102 that Qt 6.4 ships on Debian 12.
export default defineConfig({
  plugins: [react()],
  define: { __APP_VERSION__: JSON.stringify(programVersion()) },
  base: '/',
  build: {
    target: 'chrome102',
    outDir: 'dist',
    emptyOutDir: true,
    chunkSizeWarningLimit: 8000,
  },
  server: { port: 1420, strictPort: true, host: '127.0.0.1' },
  test: {
    environment: 'happy-dom',
    setupFiles: ['./vitest.setup.ts'],
    exclude: ['node_modules/**', 'dist/**'],
    // Room for a loaded two-core machine; a test never waits longer than its work needs.
    testTimeout: 120000,
    hookTimeout: 60000,
    projects: [
      { extends: true, test: { name: 'isolated', include: isolated } },
      {
        extends: true,
        test: {
          name: 'shared',
          include: ['**/*.test.{ts,tsx}'],
          exclude: ['node_modules/**', 'dist/**', ...isolated],
          isolate: false,
        },
      },
    ],
  },
});
