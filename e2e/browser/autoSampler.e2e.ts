// The auto-sampler's configuration panel in the built UI with the test synth: the synth's MIDI
// output and audio input are listed, the meter follows the input, Test Note plays note 60 for
// half a second (named C4, the editor's default note names), a refused microphone shows the
// blocked-access help for Linux, and a three-note session records and exports a ZIP that
// outside tools read back.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { ElementHandle, Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { THEME_PAIRS } from '../support/accessibilityWalk';
import { seriousAxeFindings, settled, switchTheme } from '../support/axe';
import { bundleForPage } from '../support/bundle';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { choose, chooseThreeNotes, startNewSession, stepNumber } from '../support/autoSamplerPanel';
import { EXTRA_LARGE_SCALE, cutOffButtonLabels } from '../support/largeText';
import {
  bodyText,
  clickButton,
  until,
  waitShown,
  waitText,
  watchFor,
} from '../support/pageActions';
import { repoRoot, screenshotDir } from '../support/paths';
import { TIMER_TAGS, type TimerMark } from '../support/timerTags';

let session: BrowserSession;
let synthScript = '';
let harnessScript = '';

beforeAll(async () => {
  // The desktop program's web view lets an audio context run before the first gesture, so a
  // remembered input's meter starts at once there; this browser does the same.
  session = await startBrowser(['--autoplay-policy=no-user-gesture-required']);
  synthScript = bundleForPage('ui/testing/test-synth/browserEntry.ts');
  harnessScript = bundleForPage('e2e/browser/captureHarness.entry.ts', [
    '--loader:.svg=dataurl',
    '--loader:.css=empty',
    '--define:import.meta.env={}',
    '--log-level=error',
  ]);
}, 120_000);

afterAll(async () => {
  await session?.close();
});

async function openPanel(
  options: { refusePermission?: boolean; scheme?: 'light' | 'dark'; fontScale?: string } = {},
) {
  const page = await session.newPage();
  const errors = collectPageErrors(page);
  await page.evaluateOnNewDocument(
    `${synthScript};
     localStorage.setItem('mantine-color-scheme-value', ${JSON.stringify(options.scheme ?? 'light')});
     ${options.fontScale ? `localStorage.setItem('tamblewick_font_scale', ${JSON.stringify(options.fontScale)});` : ''}
     TamblewickTestSynth.installTestSynth(window, ${JSON.stringify({ refusePermission: !!options.refusePermission })});
     ${METER_WATCH}
     ${SYNTH_TIMER_MARKS}`,
  );
  await page.goto(`${session.server.url}/#/auto-sampler`, { waitUntil: 'networkidle0' });
  await until('the panel', async () => (await bodyText(page)).includes('1. Input Setup'));
  return { page, errors };
}

interface SynthPorts {
  access: { removePort(port: unknown): void; addPort(port: unknown): void };
  output: unknown;
}

const synthMessages = (page: Page): Promise<TimedMessage[]> =>
  page.evaluate(() =>
    (
      window as never as { __tamblewickTestSynth: { received: TimedMessage[] } }
    ).__tamblewickTestSynth.received.filter((m) => (m.bytes[0] & 0xe0) === 0x80),
  );

const testNoteButton = (page: Page) =>
  until('Test Note button', () =>
    page
      .evaluateHandle(
        () =>
          [...document.querySelectorAll('button')].find(
            (b) => b.textContent === 'Test Note (C4)' && !b.disabled,
          ) ?? null,
      )
      .then((h) => (h.asElement() ? (h as ElementHandle<HTMLButtonElement>) : null)),
  );

// The page records the highest level its meter has shown since the last reset: a test note
// lasts half a second, which two looks from here can straddle on a busy machine.
const METER_WATCH = `window.__meterPeak = 0;
  new MutationObserver(() => {
    const bar = document.querySelector('[aria-labelledby="auto-sampler-level-label"]');
    const level = Number.parseInt(bar?.getAttribute('aria-valuetext') ?? '', 10);
    if (level > window.__meterPeak) window.__meterPeak = level;
  }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['aria-valuetext'] });`;

// Each message the synth receives is marked with the page's timer it was sent from: a held
// note is told by where its note-off came from, not by a clock, which a busy machine only
// makes later.
const SYNTH_TIMER_MARKS = `${TIMER_TAGS}
(() => {
  const received = window.__tamblewickTestSynth.received;
  const keep = received.push.bind(received);
  received.push = (message) =>
    keep({ ...message, timer: window.__timerTags.firing, timersSet: window.__timerTags.set });
})();`;

type TimedMessage = { bytes: number[] } & TimerMark;

const resetMeterPeak = (page: Page) =>
  page.evaluate(() => ((window as never as { __meterPeak: number }).__meterPeak = 0));

const meterAbove = (page: Page, percent: number) =>
  until('the meter to rise', async () => {
    const peak = await page.evaluate(
      () => (window as never as { __meterPeak: number }).__meterPeak,
    );
    return peak > percent ? peak : null;
  });

describe('auto-sampler configuration panel', { timeout: 180_000 }, () => {
  // In every theme: a wider face (phosphor's) cut "Test Note (C4)" beside the MIDI channel.
  it('keeps every button label whole at Extra Large text with the synth chosen', async () => {
    const { page } = await openPanel({ fontScale: EXTRA_LARGE_SCALE });
    await page.setViewport({ width: 1200, height: 700 });
    await choose(page, 'Audio Input Device', 'Test Synth Loopback (Loopback)');
    await choose(page, 'MIDI Output Device', 'Test Synth');
    await testNoteButton(page);
    await settled(page);
    const cut: string[] = [];
    for (const [theme, scheme] of THEME_PAIRS) {
      await switchTheme(page, theme, scheme);
      for (const label of await cutOffButtonLabels(page)) cut.push(`${theme}-${scheme}: ${label}`);
      if (theme === 'phosphor')
        await page.screenshot({ path: `${screenshotDir}/auto-sampler-panel-phosphor-xl.png` });
    }
    await switchTheme(page, 'default', 'light');
    await page.screenshot({ path: `${screenshotDir}/auto-sampler-panel-xl.png` });
    expect(cut).toEqual([]);
    await page.close();
  });

  it('lists the synth, moves the meter and plays a half-second test note', async () => {
    const { page, errors } = await openPanel();
    await choose(page, 'Audio Input Device', 'Test Synth Loopback (Loopback)');
    await choose(page, 'MIDI Output Device', 'Test Synth');
    await until('the meter running', async () => /Input level\s+\d+%/.test(await bodyText(page)));
    expect(await bodyText(page)).not.toContain('No audio loopback device detected');

    await resetMeterPeak(page);
    await (await testNoteButton(page))!.click();
    expect(await meterAbove(page, 5)).toBeGreaterThan(5);
    await until('Test Note Sent', async () =>
      (await bodyText(page)).includes('Sent MIDI note C4 (60) at velocity 100'),
    );
    await page.screenshot({ path: `${screenshotDir}/auto-sampler-panel.png`, fullPage: true });

    const notes = await until('note on and note off', async () => {
      const m = await synthMessages(page);
      return m.length >= 2 ? m : null;
    });
    expect(notes.map((m) => m.bytes)).toEqual([
      [0x90, 0x3c, 0x64],
      [0x80, 0x3c, 0x00],
    ]);
    // the note is held for its half second: its note-off comes from a half-second timer set
    // after the note-on went out, never straight after it
    expect(notes[0].timer).toBeNull();
    expect(notes[1].timer).toEqual({ number: expect.any(Number), delay: 500 });
    expect(notes[1].timer!.number).toBeGreaterThan(notes[0].timersSet);

    // Interval 2 over the default range asks for eleven samples, which the device cannot hold.
    const thumb = await page.waitForSelector('[role="slider"][aria-label="Interval"]');
    await thumb!.focus();
    await page.keyboard.press('ArrowLeft');
    await until('the count', async () =>
      (await bodyText(page)).includes(
        'Configuration creates 11 samples. Maximum is 8 (EP-40 Riddim limit).',
      ),
    );
    const text = await bodyText(page);
    expect(text).toContain('11 samples');
    expect(text).toContain('Maximum 8 samples (EP-40 Riddim limit)');
    await page.screenshot({
      path: `${screenshotDir}/auto-sampler-configuration-error.png`,
      fullPage: true,
    });
    expect(await seriousAxeFindings(page)).toEqual([]);
    expect(errors).toEqual([]);
    await page.close();
  });

  it('keeps the meter moving when the first click of the session comes after it started', async () => {
    // The first page stored its device choices, so this one starts its meter with no gesture;
    // the first click then replaces the page's audio context, and the meter must follow it.
    const { page, errors } = await openPanel();
    await until('the meter running', async () => /Input level\s+\d+%/.test(await bodyText(page)));
    await resetMeterPeak(page);
    await (await testNoteButton(page))!.click();
    expect(await meterAbove(page, 5)).toBeGreaterThan(5);
    expect(errors).toEqual([]);
    await page.close();
  });

  it('records notes 48, 51 and 54 from the synth and exports them as a ZIP', async () => {
    // The earlier page stored its device choices; the picks made at once must stay.
    const { page, errors } = await openPanel();
    const downloads = mkdtempSync(join(tmpdir(), 'autosampler-zip-'));
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await chooseThreeNotes(page);
    await stepNumber(page, 'Pre-Roll Time (ms)', 100);
    await stepNumber(page, 'Post-Note Time (ms)', 200);
    await until('three samples', async () => /\b3 samples/i.test(await bodyText(page)));
    await until('a valid configuration', async () => {
      const text = await bodyText(page);
      return !text.includes('Configuration Error') && !text.includes('MIDI output required');
    });
    // each note lasts under a second: the progress is watched for from before the start
    await watchFor(page, ['Note 2 of 3', 'Successfully exported 3 samples to AutoSampler_']);
    await clickButton(page, 'Start Recording');
    await waitShown(page, 'Note 2 of 3');
    await page.screenshot({ path: `${screenshotDir}/auto-sampler-recording.png`, fullPage: true });
    await until('the session complete', async () => {
      const text = await bodyText(page);
      return text.includes('3 samples recorded') && /\b3 complete/i.test(text);
    });
    const sent = (await synthMessages(page)).map((m) => m.bytes.slice(0, 2));
    expect(sent).toEqual(
      [48, 51, 54].flatMap((n) => [
        [0x90, n],
        [0x80, n],
      ]),
    );
    await clickButton(page, 'Export ZIP');
    const zip = await until('the ZIP download', async () => {
      const name = readdirSync(downloads).find((f) => /^AutoSampler_\d{8}_\d{6}\.zip$/.test(f));
      return name ? join(downloads, name) : null;
    });
    // a notice that closes itself
    await waitShown(page, 'Successfully exported 3 samples to AutoSampler_');
    await page.screenshot({ path: `${screenshotDir}/auto-sampler-complete.png`, fullPage: true });
    expect(await seriousAxeFindings(page)).toEqual([]);

    expect(execFileSync('unzip', ['-t', zip]).toString()).toContain('No errors detected');
    const listed = execFileSync('/usr/bin/python3', [
      '-c',
      'import sys, zipfile; print("\\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))',
      zip,
    ])
      .toString()
      .trim()
      .split('\n');
    expect(listed).toEqual(['C3.wav', 'D#3.wav', 'F#3.wav']);
    const unpacked = mkdtempSync(join(tmpdir(), 'autosampler-wav-'));
    execFileSync('unzip', ['-q', zip, '-d', unpacked]);
    for (const name of listed) {
      const info = execFileSync('soxi', [join(unpacked, name)]).toString();
      expect(info).toMatch(/Channels\s*:\s*1/);
      expect(info).toMatch(/Sample Rate\s*:\s*22050/);
      expect(info).toMatch(/Precision\s*:\s*16-bit/);
    }
    const checked = execFileSync('/usr/bin/python3', [
      join(repoRoot, 'e2e/browser/fixtures/autosampler_wav_check.py'),
      zip,
    ])
      .toString()
      .trim()
      .split('\n')
      .map((line) => JSON.parse(line) as Record<string, number>);
    checked.forEach((file, i) => {
      const note = [48, 51, 54][i];
      expect([file.smplNote, file.rootnote]).toEqual([note, note]);
      const semitones = 12 * Math.log2(file.frequency / (440 * 2 ** ((note - 69) / 12)));
      expect(Math.abs(semitones)).toBeLessThan(0.5);
    });

    // The hand-off: the editor opens with the three notes as its multisample.
    await clickButton(page, 'Open in Sample Editor');
    await until('the sample editor', async () => page.url().includes('#/sample-editor'));
    await until('three zones', async () => {
      const text = await bodyText(page);
      return ['C3.wav', 'D#3.wav', 'F#3.wav'].every((name) => text.includes(name));
    });

    // The synth's output vanishes mid-session: the error view, then a new start with it back.
    await page.goto(`${session.server.url}/#/auto-sampler`);
    await startNewSession(page);
    // The output goes the moment the first note shows, inside the page: a look from here
    // could come after the whole session on a busy machine.
    await page.evaluate(() => {
      const synth = (window as never as { __tamblewickTestSynth: SynthPorts })
        .__tamblewickTestSynth;
      const watch = new MutationObserver(() => {
        if (!document.body.textContent?.includes('Note 1 of 3')) return;
        watch.disconnect();
        synth.access.removePort(synth.output);
      });
      watch.observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    await clickButton(page, 'Start Recording');
    await until('the error view', async () => (await bodyText(page)).includes('Recording Error'));
    await page.screenshot({ path: `${screenshotDir}/auto-sampler-error.png`, fullPage: true });
    await clickButton(page, 'Reset Session');
    await until('the output cleared', async () =>
      (await bodyText(page)).includes('MIDI output required'),
    );
    await page.evaluate(() => {
      const synth = (window as never as { __tamblewickTestSynth: SynthPorts })
        .__tamblewickTestSynth;
      synth.access.addPort(synth.output);
    });
    // Both picked again: the input still chosen stays chosen.
    await choose(page, 'Audio Input Device', 'Test Synth Loopback (Loopback)');
    await choose(page, 'MIDI Output Device', 'Test Synth');
    await until('a valid configuration again', async () => {
      const text = await bodyText(page);
      return !text.includes('Configuration Error') && !text.includes('MIDI output required');
    });
    expect(errors).toEqual([]);
    await page.close();
  });

  it('a session stopped after its first note offers that sample to Export ZIP and the editor', async () => {
    const { page, errors } = await openPanel();
    const downloads = mkdtempSync(join(tmpdir(), 'autosampler-kept-'));
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await chooseThreeNotes(page);
    await until('three samples', async () => /\b3 samples/i.test(await bodyText(page)));
    await clickButton(page, 'Start Recording');
    await until('the first note kept', async () => /\b1 complete/i.test(await bodyText(page)));
    await clickButton(page, 'Stop');
    await waitText(page, 'Progress will be saved for 1 of 3 samples');
    await clickButton(page, 'Stop Recording');
    await waitText(page, 'The session ended before every note was recorded: 1 of 3 samples kept.');
    // The note that was being taken when Stop came is lost: no row says Recording any more.
    const badges = await page.evaluate(() =>
      [...document.querySelectorAll('[data-note] .mantine-Badge-root')].map((b) => b.textContent),
    );
    expect(badges).toEqual(['Complete', 'Pending', 'Pending']);
    for (const scheme of ['light', 'dark'] as const) {
      await switchTheme(page, 'default', scheme);
      await page.screenshot({
        path: `${screenshotDir}/auto-sampler-stopped-${scheme}.png`,
        fullPage: true,
      });
      expect(await seriousAxeFindings(page), scheme).toEqual([]);
    }
    await switchTheme(page, 'default', 'light');
    await clickButton(page, 'Export ZIP');
    const zip = await until('the ZIP download', async () => {
      const name = readdirSync(downloads).find((f) => /^AutoSampler_\d{8}_\d{6}\.zip$/.test(f));
      return name ? join(downloads, name) : null;
    });
    const listed = execFileSync('/usr/bin/python3', [
      '-c',
      'import sys, zipfile; print("\\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))',
      zip,
    ])
      .toString()
      .trim();
    expect(listed).toBe('C3.wav');
    await clickButton(page, 'Open in Sample Editor');
    await until('the editor', async () => page.url().includes('/sample-editor'));
    expect(errors).toEqual([]);
    await page.close();
    rmSync(downloads, { recursive: true, force: true });
  });

  it('keeps the kept-samples line and its buttons whole at Extra Large text', async () => {
    const { page } = await openPanel({ fontScale: EXTRA_LARGE_SCALE });
    await chooseThreeNotes(page);
    await clickButton(page, 'Start Recording');
    await until('the first note kept', async () => /\b1 complete/i.test(await bodyText(page)));
    await clickButton(page, 'Stop');
    await clickButton(page, 'Stop Recording');
    await waitText(page, '1 of 3 samples kept');
    await page.screenshot({ path: `${screenshotDir}/auto-sampler-stopped-xl.png`, fullPage: true });
    expect(await cutOffButtonLabels(page)).toEqual([]);
    await page.close();
  });

  it('shows the Linux help for a refused microphone, without a settings button', async () => {
    const { page } = await openPanel({ refusePermission: true, scheme: 'dark' });
    await until('the alert', async () =>
      (await bodyText(page)).includes('Microphone Access Blocked'),
    );
    const text = await bodyText(page);
    expect(text).toContain(
      'Check that your audio service (PipeWire, PulseAudio or ALSA) allows Tamblewick to use the microphone.',
    );
    expect(text).not.toContain('Open Microphone Settings');
    expect(text).toContain('Retry Device Detection');
    await page.screenshot({
      path: `${screenshotDir}/auto-sampler-blocked-dark.png`,
      fullPage: true,
    });
    expect(await seriousAxeFindings(page)).toEqual([]);
    await page.close();
  });

  it('records one note from the synth through the real MediaRecorder', async () => {
    const page = await session.newPage();
    const errors = collectPageErrors(page);
    await page.evaluateOnNewDocument(
      `${harnessScript}; window.__synth = TamblewickCaptureHarness.installTestSynth(window);`,
    );
    await page.goto(`${session.server.url}/#/settings`, { waitUntil: 'networkidle0' });
    expect(errors).toEqual([]);
    // Started from a real click, as the page's audio may only start after a user gesture.
    await page.evaluate(() => {
      const h = (window as never as Record<string, never>).TamblewickCaptureHarness as {
        AudioRecorderEngine: new () => {
          initializeAudioStream(id: string): Promise<boolean>;
          recordNote(...a: unknown[]): Promise<Blob>;
        };
        SYNTH_OUTPUT_ID: string;
      };
      const synth = (
        window as never as {
          __synth: {
            access: { outputs: Map<string, { send(b: number[]): void }> };
            renderedSeconds(): number;
          };
        }
      ).__synth;
      const out = synth.access.outputs.get(h.SYNTH_OUTPUT_ID)!;
      // How much sound the synth made while the recorder ran: its rendered frames between
      // the recorder's start and its stop.
      const rendered: number[] = [];
      const { start, stop } = MediaRecorder.prototype;
      MediaRecorder.prototype.start = function (this: MediaRecorder, ...args) {
        rendered.push(synth.renderedSeconds());
        return start.apply(this, args);
      };
      MediaRecorder.prototype.stop = function (this: MediaRecorder) {
        rendered.push(synth.renderedSeconds());
        return stop.apply(this);
      };
      const button = document.createElement('button');
      button.id = 'capture';
      button.textContent = 'capture';
      button.style.cssText = 'position:fixed;top:0;left:0;z-index:9999';
      button.onclick = () => {
        (window as never as { __capture: Promise<unknown> }).__capture = (async () => {
          const engine = new h.AudioRecorderEngine();
          if (!(await engine.initializeAudioStream('test-synth-audio')))
            throw new Error('no stream');
          const send = (status: number) => (note: number, velocity: number, channel: number) => {
            out.send([status + channel - 1, note, velocity]);
            return true;
          };
          const blob = await engine.recordNote(
            69,
            110,
            1,
            { preRollTime: 200, sustainTime: 1000, postNoteTime: 500 },
            send(0x90),
            send(0x80),
          );
          const decoded = await new AudioContext().decodeAudioData(await blob.arrayBuffer());
          const data = decoded.getChannelData(0);
          let peak = 0;
          for (const v of data) peak = Math.max(peak, Math.abs(v));
          return { type: blob.type, duration: decoded.duration, peak, rendered };
        })();
      };
      document.body.appendChild(button);
    });
    await page.click('#capture');
    const result = (await page.evaluate(
      () => (window as never as { __capture: Promise<unknown> }).__capture,
    )) as {
      type: string;
      duration: number;
      peak: number;
      rendered: number[];
    };
    expect(result.type).toMatch(/^audio\/(webm|ogg|mp4)/);
    // Sustain plus post-note, give or take the recorder's own start and stop; never more
    // sound than the synth made while the recorder ran (a busy machine may only make that
    // longer), give or take the encoder's last frame.
    expect(result.rendered).toHaveLength(2);
    const heard = result.rendered[1] - result.rendered[0];
    expect(result.duration).toBeGreaterThan(1.3);
    expect(result.duration).toBeLessThan(heard + 0.1);
    expect(result.peak).toBeGreaterThan(0.05);
    await page.close();
  });
});
