import { defineConfig } from 'vitest/config';
import { BaseSequencer, type TestSpecification } from 'vitest/node';

// The browser files that take minutes, longest first. Without a record of earlier runs (a
// fresh checkout) Vitest starts the largest files first, and these are small: they came
// last and ran on alone while the other workers had nothing left to do.
const LONG_FILES = ['accessibilityDevice.e2e.ts', 'accessibility.e2e.ts', 'firstRun.e2e.ts'];

class LongFilesFirst extends BaseSequencer {
  async sort(files: TestSpecification[]): Promise<TestSpecification[]> {
    const rank = (file: TestSpecification) => {
      const at = LONG_FILES.findIndex((name) => file.moduleId.endsWith(`/${name}`));
      return at < 0 ? LONG_FILES.length : at;
    };
    // A stable sort: every other file keeps Vitest's own order.
    return (await super.sort(files)).sort((a, b) => rank(a) - rank(b));
  }
}

// End-to-end suites: `--project browser` drives the built UI in headless Chromium,
// `--project desktop` drives the real program under a virtual X server.
export default defineConfig({
  test: {
    testTimeout: 120_000,
    hookTimeout: 180_000,
    fileParallelism: false,
    sequence: { sequencer: LongFilesFirst },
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
