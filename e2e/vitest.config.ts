import { defineConfig } from 'vitest/config';

// End-to-end suites: `--project browser` drives the built UI in headless Chromium,
// `--project desktop` drives the real program under a virtual X server.
export default defineConfig({
  test: {
    testTimeout: 120_000,
    hookTimeout: 180_000,
    fileParallelism: false,
    projects: [
      {
        extends: true,
        test: { name: 'browser', include: ['browser/**/*.e2e.ts'], environment: 'node' },
      },
      {
        extends: true,
        test: { name: 'desktop', include: ['desktop/**/*.e2e.ts'], environment: 'node' },
      },
    ],
  },
});
