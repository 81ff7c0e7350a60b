// The real program killed part way through work that builds something: at the next start
// nothing half-built is left or shown, and the user is told what was removed.
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { killProgram, launchDesktop, makeHome, type DesktopSession } from '../support/desktop';
import { waitText } from '../support/pageActions';
import { screenshotDir } from '../support/paths';

const appFolder = 'studio.velloran.tamblewick';
const homes: string[] = [];
let running: DesktopSession | null = null;

afterAll(async () => {
  await running?.stop();
  for (const root of homes) rmSync(root, { recursive: true, force: true });
});

async function start(home: DesktopSession['home']): Promise<DesktopSession> {
  running = await launchDesktop({ home });
  return running;
}

async function kill(app: DesktopSession): Promise<void> {
  await killProgram(app);
  running = null;
}

/** Polls `folder` until a name starts with `prefix`; true when one did in time. */
async function appears(folder: string, prefix: string): Promise<boolean> {
  for (let looks = 0; looks < 60_000; looks++) {
    if (readdirSync(folder).some((f) => f.startsWith(prefix))) return true;
    await new Promise((r) => setTimeout(r, 1));
  }
  return false;
}

/**
 * Writes `megabytes` MB into `path` and kills the program while the write's temporary is on
 * disk; a write that finished before the kill landed is made again by a fresh start. Answers
 * what the file held before the write that was killed (null: it did not exist).
 */
async function killDuringWrite(
  home: DesktopSession['home'],
  path: string,
  megabytes: number,
): Promise<Buffer | null> {
  const folder = path.slice(0, path.lastIndexOf('/'));
  const prefix = `.${path.slice(path.lastIndexOf('/') + 1)}.tw-`;
  for (let attempt = 0; attempt < 5; attempt++) {
    const before = existsSync(path) ? readFileSync(path) : null;
    const app = await start(home);
    startWrite(app, path, megabytes);
    expect(await appears(folder, prefix), 'the write was under way').toBe(true);
    await kill(app);
    if (readdirSync(folder).some((f) => f.startsWith(prefix))) return before;
  }
  throw new Error(`every write to ${path} finished before its kill`);
}

/** Starts a text write of `megabytes` MB of "n" into `path`, not awaited. */
function startWrite(app: DesktopSession, path: string, megabytes: number): void {
  void app.page
    .evaluate(
      (target: string, size: number) => {
        const host = (
          window as unknown as {
            __TAMBLEWICK_HOST__: { invoke(n: string, a: object): Promise<unknown> };
          }
        ).__TAMBLEWICK_HOST__;
        void host
          .invoke('plugin:fs|write_text_file', { path: target, data: 'n'.repeat(size) })
          .catch(() => undefined);
      },
      path,
      megabytes * 1024 * 1024,
    )
    .catch(() => undefined);
}

describe('writes cut short by a kill', () => {
  it('leave no temporary in Documents or the app data, and the next start names them', async () => {
    const home = makeHome();
    homes.push(home.root);
    const documents = join(home.root, 'Documents');
    const appData = join(home.data, appFolder);
    mkdirSync(documents, { recursive: true });
    mkdirSync(appData, { recursive: true });
    const notes = join(documents, 'notes.json');
    writeFileSync(notes, '{"kept": true}');

    // In Documents, over a file that was there.
    const held = await killDuringWrite(home, notes, 64);
    let app = await start(home);
    await waitText(app.page, 'Unfinished work from the last session');
    await waitText(
      app.page,
      `Tamblewick was closed while saving notes.json (in ${documents}), so it keeps what it held before; the unfinished copy was removed.`,
    );
    expect(readdirSync(documents).filter((f) => f.startsWith('.'))).toEqual([]);
    expect(held).not.toBeNull();
    expect(readFileSync(notes).equals(held!), 'notes.json kept what it held').toBe(true);
    mkdirSync(screenshotDir, { recursive: true });
    await app.page.setViewport({ width: 1280, height: 900 });
    await waitText(app.page, 'Welcome to Tamblewick');
    await app.page.screenshot({ path: join(screenshotDir, 'kill-recovery-writes.png') });

    // In the app data's own folder, a file that was new.
    await app.stop();
    expect(await killDuringWrite(home, join(appData, 'report.json'), 64)).toBeNull();
    app = await start(home);
    await waitText(
      app.page,
      `Tamblewick was closed while saving report.json (in ${appData}), so it was never saved; the unfinished copy was removed.`,
    );
    expect(readdirSync(appData).filter((f) => f.includes('.tw-') || f === 'report.json')).toEqual(
      [],
    );
    // Every note was settled; the journal holds nothing for the start after this one.
    expect(readdirSync(join(home.cache, appFolder, 'write-journal'))).toEqual([]);
    await app.stop();
    running = null;
  }, 240_000);
});
