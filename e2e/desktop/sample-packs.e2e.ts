// The Sample Packs page in the real program with scripted dialogs: a folder of 501 WAVs
// gives the 500-file notice and, cancelled, leaves no pack or folder; imported in full it
// lands its first 500 as one pack folder, deleted again with the pack; a small folder
// imported through the folder picker lands as one pack folder of WAV files; the pack
// exported through the save dialog and checked with unzip and Python's zipfile (a user's own
// "<name>.partial" beside it untouched, also by a save that fails), and after a
// restart the pack still listed beside an inline pack that the start-up
// migration moved into its own folder.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  acceptWelcome,
  launchDesktop,
  makeHome,
  markToursSeen,
  type DesktopSession,
} from '../support/desktop';
import { screenshotDir } from '../support/paths';
import { monoWav16 } from '../support/wavFixture';

const appFolder = 'studio.velloran.tamblewick';

/** A mono 16-bit WAV of 200 frames at 44.1 kHz. */
const wav = (seed: number): Uint8Array => monoWav16(200, (i) => ((i * seed) % 600) - 300);

describe('sample packs in the real program', () => {
  let app: DesktopSession;
  const home = makeHome();
  const folder = join(home.root, 'Field Kit');
  const big = join(home.root, 'Big Folder');
  const zipPath = join(home.root, 'out', 'Field Kit.zip');
  const answers = join(home.root, 'dialog-answers.json');
  const packsDir = join(home.data, appFolder, 'sample-packs');
  const answer = (...list: object[]) => writeFileSync(answers, JSON.stringify(list));
  // Polled on a timer rather than every animation frame: under software rendering each
  // forced frame holds up the host's replies to the page.
  const waitText = (text: string, timeout = 30_000) =>
    app.page.waitForFunction(
      (t) => document.body.innerText.includes(t),
      { timeout, polling: 100 },
      text,
    );
  const click = (name: string) =>
    app.page.waitForFunction(
      (n) => {
        const button = Array.from(document.querySelectorAll('button')).find(
          (b) => (b.textContent?.trim() === n || b.getAttribute('aria-label') === n) && !b.disabled,
        );
        button?.click();
        return !!button;
      },
      { timeout: 30_000, polling: 100 },
      name,
    );
  const start = async () => {
    app = await launchDesktop({ home, env: { TAMBLEWICK_SCRIPTED_DIALOGS: answers } });
    await app.page.setViewport({ width: 1280, height: 860 });
    await app.page.waitForSelector('[data-testid="content"]', { timeout: 60_000 });
  };
  const openPacks = async () => {
    await app.page.evaluate(() => (window.location.hash = '#/sample-packs'));
    await waitText('Auto-preview');
  };

  beforeAll(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    mkdirSync(join(folder, 'nested'), { recursive: true });
    mkdirSync(big);
    mkdirSync(join(home.root, 'out'));
    for (let i = 1; i <= 501; i++) {
      writeFileSync(join(big, `hit ${String(i).padStart(3, '0')}.wav`), wav(i));
    }
    for (const [i, name] of ['kick.wav', 'SNARE.WAV', 'hat.wav'].entries()) {
      writeFileSync(join(folder, name), wav(i + 2));
    }
    writeFileSync(join(folder, 'nested', 'deep.wav'), wav(7));
    writeFileSync(join(folder, 'notes.txt'), 'not audio');
    answer();
    await start();
    await acceptWelcome(app);
    // The page's first-visit tour would open over it: seen already, kept over the restart.
    await markToursSeen(app, 'sample-packs');
    await openPacks();
  }, 120_000);

  afterAll(async () => {
    await app?.stop();
    rmSync(home.root, { recursive: true, force: true });
  });

  it('shows the 500-file notice for a large folder and leaves nothing behind when cancelled', async () => {
    answer({ dialog: 'open', path: big });
    await click('Import sample pack from folder');
    await waitText('Preparing import...');
    // The page's text collapses the notice's two spaces between sentences.
    await waitText(
      'This folder has 501 files; only the first 500 will be imported. Hard limit is 500 files per pack.',
    );
    await waitText('Importing file');
    await app.page.screenshot({
      path: join(screenshotDir, 'sample-packs-desktop-1-importing.png'),
    });
    await click('Cancel import');
    await app.page.waitForFunction(() => !document.body.innerText.includes('Importing samples'), {
      timeout: 30_000,
    });
    await waitText('No packs yet');
    expect(existsSync(packsDir) ? readdirSync(packsDir) : []).toEqual([]);
  }, 90_000);

  it('imports the first 500 files of the large folder as one pack, and deletes it again', async () => {
    answer({ dialog: 'open', path: big });
    await click('Import sample pack from folder');
    await waitText('500 samples');
    const folders = readdirSync(packsDir);
    expect(folders).toHaveLength(1);
    const files = readdirSync(join(packsDir, folders[0]));
    expect(files.filter((f) => f.endsWith('.wav'))).toHaveLength(500);
    await click('Delete pack');
    await app.page.waitForFunction(
      () => {
        const confirm = Array.from(document.querySelectorAll('[role="dialog"] button')).find(
          (b) => b.textContent?.trim() === 'Delete pack',
        ) as HTMLButtonElement | undefined;
        confirm?.click();
        return !!confirm;
      },
      { polling: 100 },
    );
    await waitText('No packs yet');
    expect(readdirSync(packsDir)).toEqual([]);
  }, 90_000);

  it('imports a folder of its own audio files through the picker', async () => {
    answer({ dialog: 'open', path: folder });
    await click('Import sample pack from folder');
    await waitText('3 samples', 60_000);
    await waitText('Source: kick.wav');
    const folders = readdirSync(packsDir);
    expect(folders).toHaveLength(1);
    expect(readdirSync(join(packsDir, folders[0])).filter((f) => f.endsWith('.wav'))).toHaveLength(
      3,
    );
    await app.page.screenshot({ path: join(screenshotDir, 'sample-packs-desktop-2-imported.png') });
  }, 90_000);

  it("exports the pack as a ZIP through the save dialog, never touching the user's own .partial", async () => {
    // The user's own files named as an older save's temporary was, beside each target.
    const mine = (path: string) => {
      writeFileSync(`${path}.partial`, `the user's own ${path}`);
      return () => readFileSync(`${path}.partial`, 'utf8');
    };
    const blocked = join(home.root, 'out', 'Blocked.zip');
    mkdirSync(blocked);
    const besideBlocked = mine(blocked);
    const besideTarget = mine(zipPath);

    // A folder in the chosen file's place: the save fails, says so, and changes nothing.
    answer({ dialog: 'save', path: blocked });
    await click('Export');
    await waitText(`Blocked.zip was not saved`, 60_000);
    await waitText(`Nothing was changed at ${blocked}.`);
    expect(besideBlocked()).toBe(`the user's own ${blocked}`);
    expect(readdirSync(blocked)).toEqual([]);

    answer({ dialog: 'save', path: zipPath });
    await click('Export');
    await waitText('Pack exported', 60_000);
    expect(besideTarget()).toBe(`the user's own ${zipPath}`);
    expect(readdirSync(join(home.root, 'out')).sort()).toEqual([
      'Blocked.zip',
      'Blocked.zip.partial',
      'Field Kit.zip',
      'Field Kit.zip.partial',
    ]);
    expect(spawnSync('unzip', ['-tq', zipPath]).status).toBe(0);
    const listing = spawnSync('/usr/bin/python3', [
      '-c',
      'import sys, zipfile; n = zipfile.ZipFile(sys.argv[1]).namelist(); print(len(n), n[0], n[-2], n[-1], sorted(n[1:-2]))',
      zipPath,
    ]);
    expect(listing.stdout.toString().trim()).toBe(
      "6 samples/ manifest.json README.txt ['samples/SNARE.wav', 'samples/hat.wav', 'samples/kick.wav']",
    );
  }, 90_000);

  it('keeps the pack over a restart and moves an inline pack into a folder at start', async () => {
    await app.page.evaluate(async () => {
      const db = await new Promise<IDBDatabase>((ok, fail) => {
        const request = indexedDB.open('tamblewick-projects');
        request.onsuccess = () => ok(request.result);
        request.onerror = () => fail(request.error);
      });
      const audio = new Uint8Array(44 + 40);
      audio.set([82, 73, 70, 70], 0);
      const sample = {
        id: 'inline-sample',
        name: 'Inline Kick',
        audioData: audio,
        sampleRate: 44100,
        bitDepth: 16,
        channels: 1,
      };
      const at = Date.UTC(2026, 0, 1);
      const pack = {
        id: 'inline-pack',
        name: 'Old Inline Pack',
        createdAt: at,
        modifiedAt: at,
        samples: [sample],
      };
      const summary = {
        id: 'inline-pack',
        name: 'Old Inline Pack',
        createdAt: at,
        modifiedAt: at,
        sampleCount: 1,
        totalBytes: audio.length,
        sampleSummaries: [
          {
            id: 'inline-sample',
            name: 'Inline Kick',
            sampleRate: 44100,
            bitDepth: 16,
            channels: 1,
            audioByteLength: audio.length,
          },
        ],
      };
      const tx = db.transaction(['sample_packs', 'sample_pack_metadata'], 'readwrite');
      tx.objectStore('sample_packs').put(pack);
      tx.objectStore('sample_pack_metadata').put(summary);
      await new Promise((ok, fail) => {
        tx.oncomplete = ok;
        tx.onerror = () => fail(tx.error);
      });
      db.close();
    });
    await app.stop();
    await start();
    await openPacks();
    await waitText('Old Inline Pack');
    await waitText('Field Kit');
    const folders = readdirSync(packsDir).sort();
    expect(folders).toHaveLength(2);
    const moved = folders.find((f) => f.startsWith('inline-pack__'));
    expect(moved).toBeDefined();
    expect(readdirSync(join(packsDir, moved!))).toEqual(['inline-sample.wav']);
  }, 120_000);
});
