import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { RECORD_CALLS, recordedCalls } from '../support/bridgeCalls';
import { launchDesktop, makeHome, type DesktopSession } from '../support/desktop';
import { waitFor } from '../support/ports';

const PANIC = {
  message: 'index out of bounds',
  thread: 'main',
  ts: 1_765_000_000,
};

describe('the shell in the desktop program', { timeout: 120_000 }, () => {
  let app: DesktopSession;
  let panicFile: string;

  const writePanic = () => {
    mkdirSync(join(app.home.config, 'Velloran'), { recursive: true });
    writeFileSync(panicFile, `${JSON.stringify(PANIC)}\n`);
  };
  const calls = () => recordedCalls(app.page);

  beforeAll(async () => {
    const home = makeHome();
    panicFile = join(home.config, 'Velloran', 'tw-panics.jsonl');
    mkdirSync(join(home.config, 'Velloran'), { recursive: true });
    writeFileSync(panicFile, `${JSON.stringify(PANIC)}\n`);
    app = await launchDesktop({ home });
    await app.page.waitForSelector('[data-testid="content"]', {
      timeout: 60_000,
    });
  });
  afterAll(async () => {
    await app?.stop();
  });

  it('clears the panic log left by an earlier run once it has been read', async () => {
    await waitFor(
      async () => (existsSync(panicFile) ? undefined : true),
      30_000,
      'the panic log to be cleared',
    );
  });

  it('reports the five start-up phases to the native side, reads and clears a panic record', async () => {
    writePanic();
    await app.page.evaluateOnNewDocument(RECORD_CALLS);
    await app.page.reload({ waitUntil: 'domcontentloaded' });
    await app.page.waitForSelector('[data-testid="content"]', {
      timeout: 60_000,
    });
    await waitFor(
      async () =>
        (await calls()).some(
          (c) => c.name === 'report_startup_hazards_settled' && c.outcome !== 'pending',
        )
          ? true
          : undefined,
      30_000,
      'the hazards-settled report',
    );
    const recorded = await calls();
    const phases = recorded.filter((c) => c.name === 'report_startup_phase');
    expect(phases.map((c) => c.args.phase)).toEqual([
      'main.started',
      'react.committed',
      'migration.projects.scan',
      'migration.packs.scan',
      'migration.settled',
    ]);
    expect(phases.every((c) => c.outcome === 'ok')).toBe(true);

    await waitFor(
      async () =>
        (await calls()).some((c) => c.name === 'clear_native_panics' && c.outcome === 'ok')
          ? true
          : undefined,
      30_000,
      'the panic log clear',
    );
    const all = await calls();
    const read = all.find((c) => c.name === 'read_native_panics');
    expect(read?.result).toEqual([PANIC]);
    expect(all.findIndex((c) => c.name === 'clear_native_panics')).toBeGreaterThan(
      all.indexOf(read!),
    );
    expect(existsSync(panicFile)).toBe(false);
  });

  it('creates the product folder under the documents folder at start', async () => {
    await waitFor(
      async () => (existsSync(join(app.home.root, 'Documents', 'Tamblewick')) ? true : undefined),
      30_000,
      'the documents folder',
    );
  });

  it('keeps the preferences in the host store file, verbose logging written off at start', async () => {
    const find = (dir: string): string | undefined => {
      for (const e of readdirSync(dir, { withFileTypes: true })) {
        const p = join(dir, e.name);
        if (e.isDirectory()) {
          const hit = find(p);
          if (hit) return hit;
        } else if (e.name === 'preferences.dat') return p;
      }
      return undefined;
    };
    const file = await waitFor(async () => find(app.home.data), 30_000, 'preferences.dat');
    const stored = JSON.parse(readFileSync(file, 'utf8')) as Record<string, unknown>;
    expect(Object.keys(stored)).toHaveLength(18);
    expect(stored).toMatchObject({
      verbose_logging: false,
      auto_sampler_midi_channel: 1,
      beta_tester_mode: false,
    });
  });

  it('renders every tool route in the real web view', async () => {
    // Built tools show their own page (without a device, its notice); the rest their
    // placeholder.
    for (const [path, shown] of [
      ['/device-info', 'Device Info'],
      ['/sample-editor', 'Add Samples'],
      ['/file-manager', 'No Device Connected'],
      ['/sample-packs', 'Auto-preview'],
      ['/project-library', 'No projects yet. Import a project file, or pull one from your device.'],
      ['/insights', 'Stats here are computed locally, never sent anywhere.'],
      ['/backup-restore', 'No Device Connected'],
      ['/project-viewer', 'No Device Connected'],
      ['/settings', 'Settings'],
    ]) {
      await app.page.evaluate((p) => (window.location.hash = `#${p}`), path);
      await app.page.waitForFunction(
        (s) =>
          (
            document.querySelector('[data-testid="content"]') as HTMLElement | null
          )?.innerText.includes(s),
        { timeout: 60_000 },
        shown,
      );
      const text = await app.page.$eval(
        '[data-testid="content"]',
        (el) => (el as HTMLElement).innerText,
      );
      if (path === '/device-info') expect(text).not.toContain('is not built yet.');
      // A desktop program never speaks of "this browser".
      expect(text, path).not.toMatch(/this browser|browser\/environment/);
    }
    await app.page.screenshot({
      path: join(__dirname, '..', 'out', 'desktop-shell.png') as `${string}.png`,
    });
  });
});
