import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { KnownDevices, type Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { seriousAxeFindings, settled, switchTheme } from '../support/axe';
import { bundleForPage } from '../support/bundle';
import { repoRoot, screenshotDir } from '../support/paths';
import { serveProbePage } from '../support/probePage';
import type { StaticServer } from '../support/staticServer';
import { chooseOption, clickLabel, clickNamed, rowNames, waitRows } from '../support/editorScreen';
import { cellText, emulatorSound } from '../support/fileManagerPage';
import { bodyText, until, waitText } from '../support/pageActions';
import { monoWav16, writeTones } from '../support/wavFixture';

type Probe = {
  shiftPitch(
    frequency: number,
    semitones: number,
  ): Promise<{ inputLength: number; outputLength: number; before: number; after: number }>;
  stretchLength(
    frames: number,
    factor: number,
    preservePitch: boolean,
    quality: string,
  ): Promise<{ length: number; channels: number; isAudioBuffer: boolean }>;
  renderViews(scheme: 'light' | 'dark'): Promise<void>;
  renderEditor(scheme: 'light' | 'dark'): void;
  renderZones(scheme: 'light' | 'dark'): void;
  renderPads(scheme: 'light' | 'dark'): void;
  decodeInPieces(
    seconds: number,
    channels: number,
    bits: number,
    float: boolean,
    fromHost?: boolean,
    convertOnPage?: boolean,
  ): Promise<{ pieces: number; length: number[]; channels: number[]; differing: number }>;
};
// Read inside the page (page.evaluate bodies cannot reach names of this file).
declare const sampleEditorProbe: Probe;

/**
 * Two clicks at one spot sent to the browser back to back, without waiting between the
 * steps: a double tap is two presses within a short moment, which separate round trips from
 * this process cannot promise on a busy machine.
 */
async function doubleClick(tab: Page, x: number, y: number) {
  const cdp = await tab.createCDPSession();
  const event = (type: string, clickCount: number) =>
    cdp.send('Input.dispatchMouseEvent', {
      type,
      x,
      y,
      button: 'left',
      buttons: type === 'mousePressed' ? 1 : 0,
      clickCount,
    } as never);
  await cdp.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y } as never);
  await Promise.all([
    event('mousePressed', 1),
    event('mouseReleased', 1),
    event('mousePressed', 2),
    event('mouseReleased', 2),
  ]);
  await cdp.detach();
}

// The editor's DSP on the browser's real Web Audio (offline renders) with the stretch
// running in its worker, and the waveform display drawn on real canvases.
describe('sample editor in the browser', () => {
  let session: BrowserSession;
  let page: StaticServer;
  beforeAll(async () => {
    session = await startBrowser();
    page = await serveProbePage({
      'probe.js': bundleForPage('e2e/browser/fixtures/sampleEditorProbe.ts', [
        '--define:process.env.NODE_ENV="production"',
        '--define:import.meta.env={"MODE":"production","DEV":false,"PROD":true}',
        '--loader:.svg=dataurl',
        '--log-level=error',
      ]),
      'stretch.worker.js': bundleForPage('ui/audio/dsp/stretch.worker.ts'),
    });
  });
  afterAll(async () => {
    await page?.close();
    await session?.close();
  });

  async function openProbe() {
    const tab = await session.newPage();
    const errors = collectPageErrors(tab);
    await tab.goto(`${page.url}/`, { waitUntil: 'load' });
    return { tab, errors };
  }

  // Pieces of a long WAV, each decoded by the platform as a WAV of its own, or converted on
  // the page, give exactly the samples of one whole decode.
  it.each([
    ['stereo 16-bit', 30, 2, 16, false, 3, false, false],
    ['mono 24-bit', 50, 1, 24, false, 3, false, false],
    ['stereo 32-bit float', 30, 2, 32, true, 3, false, false],
    ['stereo 24-bit (read from the host)', 30, 2, 24, false, 3, true, false],
    // Converted on the page: one piece reported per run of 16,384 frames.
    ['stereo 8-bit converted on the page', 30, 2, 8, false, 81, false, true],
    ['stereo 16-bit converted on the page (read from the host)', 30, 2, 16, false, 81, true, true],
    ['mono 24-bit converted on the page', 50, 1, 24, false, 135, false, true],
    ['stereo 32-bit integer converted on the page', 30, 2, 32, false, 81, false, true],
    ['stereo 32-bit float converted on the page', 30, 2, 32, true, 81, false, true],
  ])(
    'a %s song decoded in pieces equals its whole decode',
    async (_, seconds, channels, bits, float, pieces, fromHost, onPage) => {
      const { tab, errors } = await openProbe();
      const result = await tab.evaluate(
        (s, c, b, f, t, p) => sampleEditorProbe.decodeInPieces(s, c, b, f, t, p),
        seconds,
        channels,
        bits,
        float,
        fromHost,
        onPage,
      );
      const frames = seconds * 44100;
      expect(result).toEqual({
        pieces,
        length: [frames, frames],
        channels: [channels, channels],
        differing: 0,
      });
      expect(errors).toEqual([]);
      await tab.close();
    },
  );

  it.each([
    [220, 12, 57, 69],
    [440, -12, 69, 57],
    [220, 7, 57, 64],
  ])(
    'shifting %i Hz by %i semitones keeps the length and moves the pitch %i → %i',
    async (hz, semitones, before, after) => {
      const { tab, errors } = await openProbe();
      const result = await tab.evaluate(
        (f, s) => sampleEditorProbe.shiftPitch(f, s),
        hz,
        semitones,
      );
      expect(result).toEqual({ inputLength: 44100, outputLength: 44100, before, after });
      expect(errors).toEqual([]);
      await tab.close();
    },
  );

  it.each([
    [44100, 2, true, 'balanced', 88200],
    [44100, 0.5, true, 'fast', 22050],
    [44100, 1.5, true, 'high', 66150],
    [44100, 1.0005, true, 'balanced', 44100],
    [100, 2, true, 'balanced', 200],
    [1, 0.5, true, 'balanced', 1],
    [44100, 2, false, 'balanced', 88200],
    [1, 0.5, false, 'balanced', 1],
  ])(
    '%i frames stretched by %f (pitch kept %s, %s) give %i frames',
    async (frames, factor, keep, quality, length) => {
      const { tab, errors } = await openProbe();
      const result = await tab.evaluate(
        (n, f, k, q) => sampleEditorProbe.stretchLength(n, f, k, q),
        frames,
        factor,
        keep,
        quality,
      );
      expect(result).toEqual({ length, channels: 2, isAudioBuffer: true });
      expect(errors).toEqual([]);
      await tab.close();
    },
  );

  it.each(['light', 'dark'] as const)(
    'draws the waveform display with markers and playheads (%s)',
    async (scheme) => {
      const { tab, errors } = await openProbe();
      await tab.evaluate((s) => sampleEditorProbe.renderViews(s), scheme);
      const summary = await tab.evaluate(() => {
        const canvases = [...document.querySelectorAll('canvas')];
        const painted = canvases.map((canvas) => {
          const data = canvas
            .getContext('2d')!
            .getImageData(0, 0, canvas.width, canvas.height).data;
          let opaque = 0;
          for (let i = 3; i < data.length; i += 4) if (data[i] > 0) opaque++;
          return opaque;
        });
        return {
          label: canvases[0]?.getAttribute('aria-label'),
          painted,
          text: document.body.innerText,
        };
      });
      expect(summary.label).toBe('Waveform visualization, 2.00 seconds duration');
      expect(summary.painted[0]).toBeGreaterThan(10000);
      expect(summary.painted[1]).toBeGreaterThan(100);
      expect(summary.text).toContain('No audio');
      expect(summary.text).toContain('1.00s');
      mkdirSync(screenshotDir, { recursive: true });
      await tab.screenshot({
        path: join(screenshotDir, `waveform-display-${scheme}.png`),
        clip: { x: 0, y: 0, width: 700, height: 320 },
      });
      expect(errors).toEqual([]);
      await tab.close();
    },
  );

  it.each(['light', 'dark'] as const)(
    'the marker editor on a phone: full screen, frame steppers, Apply (%s)',
    async (scheme) => {
      const tab = await session.newPage();
      const errors = collectPageErrors(tab);
      // The phone layout follows the device, so the page must believe it runs on a phone.
      await tab.emulate(KnownDevices['iPhone 13']);
      await tab.goto(`${page.url}/`, { waitUntil: 'load' });
      await tab.addStyleTag({
        content: readFileSync(join(repoRoot, 'ui/node_modules/@mantine/core/styles.css'), 'utf8'),
      });
      await tab.evaluate((s) => sampleEditorProbe.renderEditor(s), scheme);
      await tab.waitForSelector('button[aria-label="Sample Start: one frame forward"]');
      await tab.click('button[aria-label="Sample Start: one frame forward"]');
      await settled(tab);
      mkdirSync(screenshotDir, { recursive: true });
      await tab.screenshot({ path: join(screenshotDir, `marker-editor-phone-${scheme}.png`) });
      expect(await seriousAxeFindings(tab)).toEqual([]);
      const text = await tab.evaluate(() => document.body.innerText);
      expect(text).toMatch(/Trim[\s\S]*Sample Start[\s\S]*Loop/);
      expect(text).toContain('Apply');
      expect(text).not.toContain('Play Selection (P)');
      expect(errors).toEqual([]);
      await tab.close();
    },
  );

  it.each(['light', 'dark'] as const)(
    'the marker editor zooms by key and double tap, closes at once unchanged and asks after a change (%s)',
    async (scheme) => {
      const { tab, errors } = await openProbe();
      await tab.addStyleTag({
        content: readFileSync(join(repoRoot, 'ui/node_modules/@mantine/core/styles.css'), 'utf8'),
      });
      await tab.evaluate((s) => sampleEditorProbe.renderEditor(s), scheme);
      const canvas = await tab.waitForSelector('canvas[aria-label^="Waveform editor"]');
      await settled(tab);
      mkdirSync(screenshotDir, { recursive: true });
      await tab.screenshot({ path: join(screenshotDir, `marker-editor-${scheme}.png`) });
      expect(await seriousAxeFindings(tab)).toEqual([]);
      await tab.keyboard.press('Equal');
      await tab.keyboard.press('Equal');
      await settled(tab);
      await tab.screenshot({ path: join(screenshotDir, `marker-editor-${scheme}-zoomed.png`) });
      const text = await tab.evaluate(() => document.body.innerText);
      expect(text).toContain('Edit Sample: probe.wav');
      expect(text).toMatch(/Loop Start: 22050 \(0\.500 s\)/);
      await tab.keyboard.press('Digit0');
      await tab.keyboard.press('Escape');
      await tab.waitForFunction(() => !document.body.innerText.includes('Edit Sample'));
      expect(await tab.evaluate(() => document.body.innerText)).not.toContain('Discard Changes?');

      await tab.evaluate((s) => sampleEditorProbe.renderEditor(s), scheme);
      const box = (await (await tab.waitForSelector(
        'canvas[aria-label^="Waveform editor"]',
      ))!.boundingBox())!;
      const readout = () =>
        tab.evaluate(() => document.body.innerText.match(/Sample (Start|End): \d+/g));
      const before = await readout();
      await doubleClick(tab, box.x + box.width * 0.6, box.y + box.height * 0.9);
      await tab.waitForFunction(() => !document.querySelector('button:disabled'));
      expect(await readout()).toEqual(before);
      await tab.keyboard.press('Digit0');
      await new Promise((resolve) => setTimeout(resolve, 400));
      await tab.mouse.click(box.x + box.width * 0.6, box.y + box.height * 0.9);
      expect(await readout()).not.toEqual(before);
      await tab.keyboard.press('Escape');
      await tab.waitForFunction(() => document.body.innerText.includes('Discard Changes?'));
      expect(canvas).toBeTruthy();
      expect(errors).toEqual([]);
      await tab.close();
    },
  );

  it('a touch press away from the markers moves one at release, unless the finger slid', async () => {
    const { tab, errors } = await openProbe();
    await tab.setViewport({ width: 1280, height: 800, hasTouch: true });
    await tab.addStyleTag({
      content: readFileSync(join(repoRoot, 'ui/node_modules/@mantine/core/styles.css'), 'utf8'),
    });
    await tab.evaluate(() => sampleEditorProbe.renderEditor('light'));
    const box = (await (await tab.waitForSelector(
      'canvas[aria-label^="Waveform editor"]',
    ))!.boundingBox())!;
    const readout = () =>
      tab.evaluate(() => document.body.innerText.match(/Sample (Start|End): \d+/g));
    const before = await readout();
    // The bottom band reaches start and end only; 60 % across is far from both.
    const [x, y] = [box.x + box.width * 0.6, box.y + box.height * 0.9];
    await tab.touchscreen.touchStart(x, y);
    await tab.touchscreen.touchMove(x + 30, y);
    await tab.touchscreen.touchEnd();
    expect(await readout()).toEqual(before);
    await new Promise((resolve) => setTimeout(resolve, 400)); // not a double tap
    await tab.touchscreen.touchStart(x, y);
    expect(await readout()).toEqual(before); // kept until release
    await tab.touchscreen.touchEnd();
    await tab.waitForFunction(
      (was) => JSON.stringify(document.body.innerText.match(/Sample (Start|End): \d+/g)) !== was,
      {},
      JSON.stringify(before),
    );
    const after = await readout();
    expect(after![0]).toBe(before![0]);
    expect(after![1]).not.toBe(before![1]);
    expect(errors).toEqual([]);
    await tab.close();
  });

  async function openStyled() {
    const opened = await openProbe();
    await opened.tab.setViewport({ width: 1000, height: 760 });
    await opened.tab.addStyleTag({
      content: readFileSync(join(repoRoot, 'ui/node_modules/@mantine/core/styles.css'), 'utf8'),
    });
    return opened;
  }

  it.each(['light', 'dark'] as const)(
    'the keyboard lays three zones over the keys with a lane and handles (%s)',
    async (scheme) => {
      const { tab, errors } = await openStyled();
      await tab.evaluate((s) => sampleEditorProbe.renderZones(s), scheme);
      await tab.waitForFunction(() => document.querySelectorAll('[data-zone-index]').length === 3);
      const summary = await tab.evaluate(() => ({
        zones: [...document.querySelectorAll('[data-zone-index]')].map((z) =>
          z.getAttribute('title'),
        ),
        handles: document.querySelectorAll('[role="slider"]').length,
        c3: document.querySelector('[data-note="60"]')?.getAttribute('aria-label'),
        loaded: document.body.innerText.includes('3 / 8 loaded'),
      }));
      expect(summary.zones).toEqual([
        // The document names octaves with 60 = C4.
        'Bass.wav: C-1 to D3, root C3',
        'Keys.wav: D#3 to D4, root C4',
        'Lead.wav: D#4 to G9, root C5',
      ]);
      expect(summary.handles).toBe(2);
      expect(summary.c3).toBe('C4, sample loaded');
      expect(summary.loaded).toBe(true);
      await tab.keyboard.down('KeyA');
      // the key is marked once its voice has started
      await until('C4 playing', () =>
        tab.evaluate(
          () =>
            document.querySelector('[data-note="60"]')?.getAttribute('aria-label') ===
            'C4, sample loaded, playing',
        ),
      );
      mkdirSync(screenshotDir, { recursive: true });
      await tab.screenshot({
        path: join(screenshotDir, `keyboard-zones-${scheme}.png`),
        clip: { x: 0, y: 0, width: 1000, height: 300 },
      });
      await tab.keyboard.up('KeyA');
      expect(await seriousAxeFindings(tab)).toEqual([]);
      expect(errors).toEqual([]);
      await tab.close();
    },
  );

  it.each(['light', 'dark'] as const)(
    'the pad grid shows loaded kit pads and a project group read-only (%s)',
    async (scheme) => {
      const { tab, errors } = await openStyled();
      await tab.evaluate((s) => sampleEditorProbe.renderPads(s), scheme);
      await tab.waitForFunction(() => document.querySelectorAll('[data-pad-index]').length === 24);
      const labels = await tab.evaluate(() =>
        [...document.querySelectorAll('[data-pad-index]')].map((p) => p.getAttribute('aria-label')),
      );
      expect(labels.filter((l) => l?.includes('loaded with'))).toHaveLength(6);
      expect(labels[6]).toBe('Pad 1, C4, loaded with Kick.wav');
      expect(labels[23]).toBe('Pad ENTER, loaded with Supertone 4');
      mkdirSync(screenshotDir, { recursive: true });
      await tab.screenshot({ path: join(screenshotDir, `pad-grid-${scheme}.png`), fullPage: true });
      expect(await seriousAxeFindings(tab)).toEqual([]);
      expect(errors).toEqual([]);
      await tab.close();
    },
  );

  // The whole screen in the built app with its fake host and the emulated device: load, chop,
  // undo, save a 2x Speed 24-bit file and send a kit to the device; then every mode with one sample.
  describe('the sample editor screen', () => {
    it('loads three files, chops one, undoes, saves and hands a kit to the File Manager', async () => {
      const dir = mkdtempSync(join(tmpdir(), 'tw-editor-'));
      const downloads = join(dir, 'downloads');
      mkdirSync(downloads);
      mkdirSync(screenshotDir, { recursive: true });
      const files = writeTones(dir, [220, 440, 880]);
      const tab = await session.newPage();
      const errors = collectPageErrors(tab);
      const cdp = await tab.createCDPSession();
      await cdp.send('Page.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
      await tab.evaluateOnNewDocument(
        `${bundleForPage('ui/testing/device-emulator/browserEntry.ts')};
       TamblewickDeviceEmulator.installDeviceEmulator(window, { model: 'EP-40', serial: 'ED1T0R', latencyMs: 1, sounds: [] });`,
      );
      await tab.goto(`${session.server.url}/#/sample-editor`, { waitUntil: 'networkidle0' });
      await waitText(tab, 'Editor Mode');
      const shot = (name: string) =>
        tab.screenshot({ path: join(screenshotDir, `editor-${name}.png`), fullPage: true });

      await clickLabel(tab, 'Multisample');
      await waitText(tab, 'No samples loaded');
      const input = await until('file input', () => tab.$('input[type=file][multiple]'));
      await input.uploadFile(...files);
      await waitRows(tab, 3);
      const loaded = await rowNames(tab);

      // Chop the first row into 8 from its waveform editor; one undo brings the three back.
      await clickNamed(tab, `Edit sample ${loaded[0]}`);
      await clickNamed(tab, 'Chop', true);
      await clickLabel(tab, 'Equal Slices');
      await clickNamed(tab, '8', true);
      await waitText(tab, 'Cuts the sample into 8 even slices of about 125ms');
      await clickNamed(tab, 'Chop into 8', true);
      await waitText(tab, 'This will replace the current sample with 8 equal slices. Continue?');
      await clickNamed(tab, 'Continue');
      await waitRows(tab, 8);
      const base = loaded[0].replace(/\.wav$/, '');
      expect(await rowNames(tab)).toEqual(
        Array.from({ length: 8 }, (_, i) => `${base}_slice0${i + 1}.wav`),
      );
      await shot('multisample-chopped');
      await tab.keyboard.down('Control');
      await tab.keyboard.press('KeyZ');
      await tab.keyboard.up('Control');
      await waitRows(tab, 3);
      expect(await rowNames(tab)).toEqual(loaded);
      // The unnamed document took the first loaded file's name, without its extension.
      const sampleName = await tab.evaluate(() => {
        const label = [...document.querySelectorAll('label')].find(
          (l) => (l.textContent ?? '').trim() === 'Sample Name',
        );
        return (document.getElementById(label?.htmlFor ?? '') as HTMLInputElement | null)?.value;
      });
      expect(sampleName).toBe(base);

      // 2x Speed with 24-bit output: the file holds 44,100 Hz (twice the 22,050 Hz export) at 24 bits.
      await clickLabel(tab, '2x Speed (40s max)');
      await chooseOption(tab, 'Sample Rate', '22.05 kHz');
      await chooseOption(tab, 'Bit Depth', '24-bit');
      await waitText(tab, '(raw: 3.00s at 2x speed)');
      await clickNamed(tab, 'Save Sample');
      const saved = await until(
        'downloaded file',
        async () => readdirSync(downloads).find((f) => f.endsWith('.wav')),
        90_000,
      );
      const info = execFileSync('python3', [
        '-c',
        'import sys,wave; w=wave.open(sys.argv[1]); print(w.getframerate(), w.getsampwidth()*8, w.getnchannels())',
        join(downloads, saved),
      ])
        .toString()
        .trim();
      expect(info).toBe('44100 24 1');
      expect(
        execFileSync('soxi', ['-r', join(downloads, saved)])
          .toString()
          .trim(),
      ).toBe('44100');

      for (const scheme of ['light', 'dark'] as const) {
        await tab.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
        await tab.evaluate(
          (s) => document.documentElement.setAttribute('data-mantine-color-scheme', s),
          scheme,
        );
        await shot(`multisample-${scheme}`);
        expect(await seriousAxeFindings(tab)).toEqual([]);
      }
      await tab.evaluate(() =>
        document.documentElement.setAttribute('data-mantine-color-scheme', 'light'),
      );

      // The kit goes to the File Manager, which takes it to the device. Each layout keeps its
      // own name and output settings, and the kit layout was never named.
      await clickLabel(tab, 'Drum Kit', '[aria-label="Multisample layout"]');
      await until('the kit pads', () => tab.$('[data-pad-index]'));
      await settled(tab);
      await shot('kit');
      // 16-bit keeps the transfer to the emulated device a third shorter.
      await chooseOption(tab, 'Bit Depth', '16-bit');
      await clickNamed(tab, 'Upload to Device');
      await until('pending banner', () => tab.$('[data-testid="pending-upload-banner"]'), 30_000);
      // The File Manager holds the rendered kit until a slot is chosen.
      expect(
        await tab.$eval('[data-testid="pending-upload-banner"]', (el) => el.textContent ?? ''),
      ).toContain('Click on any slot to upload "New Sample" to your Riddim.');
      await shot('file-manager-pending-kit');
      // A click on an empty user slot writes it to the device as one sound with its regions.
      const slot = 700;
      await until('the USER 1 tab', () =>
        tab.evaluate(() => {
          const tabButton = [...document.querySelectorAll('[role="tab"]')].find(
            (t) => (t.textContent ?? '').trim() === 'USER 1',
          ) as HTMLElement | undefined;
          tabButton?.click();
          return !!tabButton;
        }),
      );
      await until('the slot list', () => tab.$(`tr[data-slot="${slot}"][data-empty="true"]`));
      await tab.$eval(`tr[data-slot="${slot}"]`, (el) => (el as HTMLElement).click());
      const placed = await until('the kit on the device', () => emulatorSound(tab, slot), 90_000);
      expect(placed.name).toBe('New Sample');
      expect(placed.format).toBe('s16');
      expect(placed.data.length).toBeGreaterThan(0);
      await until('the kit in its row', async () => (await cellText(tab, slot)) === 'New Sample');
      expect(await tab.$('[data-testid="pending-upload-banner"]')).toBeNull();
      expect(await bodyText(tab)).not.toContain('Device not connected');

      expect(errors).toEqual([]);
      await tab.close();
    }, 180_000);

    // The largest text size in the first-start window: every printed note name on the keyboard,
    // the zone lane and the kit pads fits inside its key, zone or pad, or is not printed (the
    // zone's tooltip still names it). Eight zones one key apart are the narrowest bands.
    it('fits every key, zone and pad label at Extra Large text', async () => {
      const dir = mkdtempSync(join(tmpdir(), 'tw-editor-labels-'));
      const notes = ['C4', 'C#4', 'D4', 'D#4', 'E4', 'F4', 'F#4', 'G4'];
      const files = notes.map((note) => {
        const path = join(dir, `Keys ${note}.wav`);
        writeFileSync(
          path,
          monoWav16(4410, (i) => Math.round(8000 * Math.sin(i / 10))),
        );
        return path;
      });
      mkdirSync(screenshotDir, { recursive: true });
      const tab = await session.newPage();
      await tab.setViewport({ width: 1200, height: 700 });
      await tab.evaluateOnNewDocument(() => localStorage.setItem('tamblewick_font_scale', '1.5'));
      const errors = collectPageErrors(tab);
      await tab.goto(`${session.server.url}/#/sample-editor`, { waitUntil: 'networkidle0' });
      await waitText(tab, 'Editor Mode');
      await clickLabel(tab, 'Multisample');
      const input = await until('file input', () => tab.$('input[type=file][multiple]'));
      await input.uploadFile(...files);
      await waitRows(tab, notes.length);
      await until('the zone lane', async () => (await tab.$$('[data-zone-index]')).length === 8);

      // Each printed label, its box and the box of what it labels.
      const overflowing = () =>
        tab.evaluate(() => {
          const outside = (inner: DOMRect, outer: DOMRect) =>
            inner.left < outer.left - 0.5 ||
            inner.right > outer.right + 0.5 ||
            inner.top < outer.top - 0.5 ||
            inner.bottom > outer.bottom + 0.5;
          const textBox = (element: Element) => {
            const range = document.createRange();
            range.selectNodeContents(element);
            return range.getBoundingClientRect();
          };
          const found: string[] = [];
          for (const key of document.querySelectorAll<HTMLElement>('[data-note]')) {
            if ((key.textContent ?? '') === '') continue;
            if (
              key.scrollWidth > key.clientWidth ||
              outside(textBox(key), key.getBoundingClientRect())
            )
              found.push(`key ${key.textContent}`);
          }
          for (const band of document.querySelectorAll<HTMLElement>('[data-zone-index]')) {
            const chip = band.querySelector('span');
            if (chip && outside(chip.getBoundingClientRect(), band.getBoundingClientRect()))
              found.push(`zone ${chip.textContent}`);
            if (!chip && !/root [A-G]#?-?\d/.test(band.title)) found.push(`zone without a name`);
          }
          for (const pad of document.querySelectorAll<HTMLElement>('[data-pad-index]')) {
            const box = pad.getBoundingClientRect();
            for (const part of pad.querySelectorAll('*'))
              if (part.children.length === 0 && (part.textContent ?? '').trim() !== '')
                if (outside(textBox(part), box)) found.push(`pad ${part.textContent}`);
          }
          return found;
        });
      const printed = await tab.$$eval('[data-zone-index] span', (chips) => chips.length);
      expect(printed).toBeGreaterThan(0);
      expect(await overflowing()).toEqual([]);
      await tab.$eval('[aria-label="Key zones"]', (lane) => lane.scrollIntoView());
      await tab.screenshot({ path: join(screenshotDir, 'editor-labels-xl-zones.png') });

      await clickLabel(tab, 'Drum Kit', '[aria-label="Multisample layout"]');
      await until('the kit pads', () => tab.$('[data-pad-index]'));
      expect(await overflowing()).toEqual([]);
      await tab.screenshot({ path: join(screenshotDir, 'editor-labels-xl-pads.png') });
      expect(errors).toEqual([]);
      await tab.close();
    }, 90_000);

    // One sample through every mode: the single-sample waveform opens the marker dialog with
    // the tools, and each mode is shot and checked in light and dark.
    it('opens the marker dialog from the single-sample waveform and shows every mode in both schemes', async () => {
      const dir = mkdtempSync(join(tmpdir(), 'tw-editor-modes-'));
      const wav = join(dir, 'pluck.wav');
      writeFileSync(
        wav,
        monoWav16(22050, (i) =>
          Math.round(14000 * Math.exp(-i / 6000) * Math.sin((2 * Math.PI * 330 * i) / 44100)),
        ),
      );
      mkdirSync(screenshotDir, { recursive: true });
      const tab = await session.newPage();
      await tab.setViewport({ width: 1280, height: 1900 });
      const errors = collectPageErrors(tab);
      await tab.goto(`${session.server.url}/#/sample-editor`, { waitUntil: 'networkidle0' });
      await waitText(tab, 'Editor Mode');
      await clickLabel(tab, 'Oneshot');
      const input = await until('file chooser', () =>
        tab.$('input[type=file][aria-label="Choose an audio file"]'),
      );
      await input.uploadFile(wav);
      const waveform = await until('the waveform', () =>
        tab.$('[aria-label="Open pluck.wav in the waveform editor"]'),
      );
      await waveform.click();
      await until('the marker dialog with its tools', () =>
        tab.$('[role="dialog"] [data-testid="sample-tools-panel"]'),
      );
      await tab.screenshot({ path: join(screenshotDir, 'editor-modes-single-dialog.png') });
      await tab.keyboard.press('Escape');
      await until('the dialog closed', async () => !(await tab.$('[role="dialog"]')));

      const shoot = async (name: string) => {
        for (const scheme of ['light', 'dark'] as const) {
          await switchTheme(tab, 'default', scheme);
          await tab.screenshot({ path: join(screenshotDir, `editor-modes-${name}-${scheme}.png`) });
          // Dark everywhere; light once, on the screen with the most controls (the tools panel).
          if (scheme === 'dark' || name === 'single')
            expect(await seriousAxeFindings(tab), `${name} ${scheme}`).toEqual([]);
        }
        await switchTheme(tab, 'default', 'light');
      };
      for (const [choice, name] of [
        ['Oneshot', 'single'],
        ['Key', 'pitched'],
        ['Loop', 'loop'],
      ] as const) {
        await clickLabel(tab, choice);
        await until(`${name} with the sample`, () => tab.$('[data-testid="sample-preview"]'));
        await shoot(name);
      }
      // The sample comes along into the Melodic list, then the Drum Kit layout.
      await clickLabel(tab, 'Multisample');
      await waitRows(tab, 1);
      await shoot('multisample');
      // Two more files whose names give both the root note C3: both rows carry the yellow
      // badge, which must stay readable in both schemes.
      const copies = ['pluck C3.wav', 'pluck C3 soft.wav'].map((name) => join(dir, name));
      for (const copy of copies) writeFileSync(copy, readFileSync(wav));
      const more = await until('file input', () => tab.$('input[type=file][multiple]'));
      await more.uploadFile(...copies);
      await waitRows(tab, 3);
      // A badge's text is drawn in capitals, so its own text is looked for, not the drawn one.
      await until('two duplicate root note badges', async () => {
        const count = await tab.evaluate(
          () =>
            [...document.querySelectorAll('.mantine-Badge-root')].filter(
              (b) => b.textContent === 'Duplicate root note',
            ).length,
        );
        return count === 2;
      });
      // With the pointer on the first row its zone is drawn over the keys, labels included.
      await tab.hover('#sample-row-1');
      await until('the first row zone drawn', () => tab.$('[data-mapped]'));
      for (const scheme of ['light', 'dark'] as const) {
        await switchTheme(tab, 'default', scheme);
        await tab.screenshot({ path: join(screenshotDir, `editor-duplicate-root-${scheme}.png`) });
        expect(await seriousAxeFindings(tab), `duplicate root ${scheme}`).toEqual([]);
      }
      await switchTheme(tab, 'default', 'light');
      await clickLabel(tab, 'Drum Kit', '[aria-label="Multisample layout"]');
      await until('the kit pads', () => tab.$('[data-pad-index]'));
      await shoot('kit');
      expect(errors).toEqual([]);
      await tab.close();
    }, 90_000);
  });
});
