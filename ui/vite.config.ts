/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { readFileSync } from 'node:fs';

// The program's version is written once, in the top-level CMakeLists.txt's project() line;
// the native build reads the same line.
function programVersion(): string {
  const cmake = readFileSync(new URL('../CMakeLists.txt', import.meta.url), 'utf8');
  const found = /project\(\s*\w+\s+VERSION\s+(\d+\.\d+\.\d+)/.exec(cmake);
  if (!found) throw new Error('The top-level CMakeLists.txt names no project VERSION');
  return found[1];
}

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
    include: ['**/*.test.{ts,tsx}'],
    exclude: ['node_modules/**', 'dist/**'],
    // Room for a loaded two-core machine; a test never waits longer than its work needs.
    testTimeout: 120000,
    hookTimeout: 60000,
  },
});
