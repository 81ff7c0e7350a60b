// The auto-sampler in the real program: the host's loopback MIDI ports (what the page sends
// on "loopback-out" arrives on "loopback-in") stand in for the instrument's MIDI, and the web
// engine's fake capture device plays a generated tone as the microphone, which the host must
// grant. A Test Note, a session stopped mid-sustain, a three-note session saved as a ZIP
// through the host's save dialog, the hand-off to the editor with its MIDI picker, a reload
// mid-session that offers the session back, and a restart of the program
// that brings the chosen devices and settings back.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { ElementHandle, Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { settled, switchTheme } from '../support/axe';
import { choose, fieldValues, startNewSession, stepNumber } from '../support/autoSamplerPanel';
import { acceptWelcome, launchDesktop, makeHome, type DesktopSession } from '../support/desktop';
import { bodyText, clickButton, until, waitShown, watchFor } from '../support/pageActions';
import { screenshotDir } from '../support/paths';
import { TIMER_TAGS, type TimerMark } from '../support/timerTags';
import { monoWav16 } from '../support/wavFixture';

interface Heard {
  bytes: number[];
}

// A message the page sent on a MIDI output, with the page timer it was sent from and how many
// sends the page handed to the host while it sent it (1: at once, 0: held back).
type Sent = { bytes: number[]; toHostAtOnce: number } & TimerMark;

// Everything that arrives on "loopback-in", kept on the window.
async function listenOnLoopbackIn(page: Page): Promise<void> {
  await page.evaluate(async () => {
    const w = window as unknown as { __heard?: Heard[] };
    if (w.__heard) return;
    w.__heard = [];
    const access = await navigator.requestMIDIAccess();
    access.inputs.get('loopback-in')!.addEventListener('midimessage', (event) => {
      w.__heard!.push({ bytes: Array.from((event as MIDIMessageEvent).data ?? []) });
    });
  });
}

// From now on, every message the page sends on its MIDI outputs is kept on the window, marked.
async function markSends(page: Page): Promise<void> {
  await page.evaluate(TIMER_TAGS);
  await page.evaluate(async () => {
    const w = window as unknown as {
      __sent?: Sent[];
      __timerTags: { firing: TimerMark['timer']; set: number };
      qt: { webChannelTransport: { send(message: string): void } };
    };
    if (w.__sent) return;
    const sent: Sent[] = (w.__sent = []);
    // What the page hands the host goes through its web channel's transport.
    const transport = w.qt.webChannelTransport;
    const toTransport = transport.send.bind(transport);
    let toHost = 0;
    transport.send = (message) => {
      if (message.includes('plugin:midi|output_send')) toHost++;
      toTransport(message);
    };
    const access = await navigator.requestMIDIAccess();
    for (const output of access.outputs.values()) {
      const send = output.send.bind(output);
      output.send = (data, timestamp) => {
        const { firing, set } = w.__timerTags;
        const before = toHost;
        send(data, timestamp);
        sent.push({
          bytes: Array.from(data),
          timer: firing,
          timersSet: set,
          toHostAtOnce: toHost - before,
        });
      };
    }
  });
}

// Note-ons and note-offs of one of the window's logs since `from` (an index into it).
const notesIn = <T extends { bytes: number[] }>(page: Page, log: string, from: number) =>
  page.evaluate(
    (name, f) =>
      ((window as unknown as Record<string, T[] | undefined>)[name] ?? [])
        .slice(f)
        .filter((m) => (m.bytes[0] & 0xe0) === 0x80),
    log,
    from,
  );

// Note-ons and note-offs heard since `from`, and all those sent since the sends were marked.
const heardNotes = (page: Page, from = 0) => notesIn<Heard>(page, '__heard', from);
const sentNotes = (page: Page) => notesIn<Sent>(page, '__sent', 0);
const heardCount = (page: Page) =>
  page.evaluate(() => (window as unknown as { __heard: Heard[] }).__heard.length);

// A page's guided tour opens on its first visit, and the welcome tour may follow (this
// program is not driven as an automated browser); each is closed as a user would, until
// none comes back for a moment.
async function closeTours(page: Page): Promise<void> {
  const close = '.driver-popover .driver-popover-close-btn';
  for (let wait = 10_000; ; wait = 1_500) {
    const button = await page.waitForSelector(close, { timeout: wait }).catch(() => null);
    if (!button) return;
    await button.click();
    await page.waitForFunction(
      (b) => !b.isConnected || !(b as HTMLElement).offsetParent,
      { timeout: 5_000 },
      button,
    );
  }
}

// The auto-sampler's device and processing preferences as the program keeps them on disk.
function storedPreferences(data: string): Record<string, unknown> | null {
  for (const app of readdirSync(data)) {
    const file = join(data, app, 'preferences.dat');
    if (!existsSync(file)) continue;
    try {
      return JSON.parse(readFileSync(file, 'utf8'));
    } catch {
      return null; // caught mid-write
    }
  }
  return null;
}

const fakeInput = 'Fake Default Audio Input';
const loopbackOut = 'Tamblewick Loopback Out';

describe('the auto-sampler in the desktop program', { timeout: 180_000 }, () => {
  let app: DesktopSession;
  let answers: string;
  let page: Page;
  let env: Record<string, string>;

  beforeAll(async () => {
    const home = makeHome();
    const tone = join(home.root, 'tone.wav');
    // One second of 220 Hz at half scale; the capture device plays it over and over.
    writeFileSync(
      tone,
      monoWav16(44_100, (i) => Math.round(16_384 * Math.sin((2 * Math.PI * 220 * i) / 44_100))),
    );
    answers = join(home.root, 'dialog-answers.json');
    env = {
      TAMBLEWICK_MIDI_BACKEND: 'loopback',
      TAMBLEWICK_SCRIPTED_DIALOGS: answers,
      QTWEBENGINE_CHROMIUM_FLAGS: `--disable-gpu --use-fake-device-for-media-stream --use-file-for-fake-audio-capture=${tone}`,
    };
    app = await launchDesktop({ home, env });
    page = app.page;
    await page.waitForSelector('[data-testid="content"]', { timeout: 60_000 });
    await acceptWelcome(app);
  }, 90_000);
  afterAll(async () => {
    await app?.stop();
  });

  it('is granted the microphone, lists the capture device and the loopback output, and sends a Test Note', async () => {
    await page.evaluate(() => (window.location.hash = '#/auto-sampler'));
    await until('the panel', async () => (await bodyText(page)).includes('1. Input Setup'));
    await listenOnLoopbackIn(page);
    await closeTours(page);
    await choose(page, 'Audio Input Device', fakeInput);
    await choose(page, 'MIDI Output Device', loopbackOut);
    const text = await bodyText(page);
    expect(text).not.toContain('Microphone Access Blocked');
    expect(
      await page.evaluate(async () => {
        const status = await navigator.permissions.query({ name: 'microphone' as PermissionName });
        return status.state;
      }),
    ).toBe('granted');
    // The tone reaches the meter through the granted capture.
    await until('the meter to rise', async () => {
      const m = /Input level\s+(\d+)%/.exec(await bodyText(page));
      return m && Number(m[1]) > 5;
    });

    await clickButton(page, 'Test Note (C4)');
    const notes = await until('note-on and note-off on loopback-in', async () => {
      const heard = await heardNotes(page);
      return heard.length >= 2 ? heard : null;
    });
    expect(notes.map((m) => m.bytes)).toEqual([
      [0x90, 0x3c, 0x64],
      [0x80, 0x3c, 0x00],
    ]);
    // The output is opened before the note-on and an open port sends at once; the first note
    // can still be held up by a start-up that keeps the program busy, so its hold on the
    // wire is asked only of the second.
    await markSends(page);
    await clickButton(page, 'Test Note (C4)');
    const again = await until('a second test note', async () => {
      const heard = await heardNotes(page);
      return heard.length >= 4 ? heard.slice(2) : null;
    });
    expect(again.map((m) => m.bytes[0])).toEqual([0x90, 0x80]);
    // Never cut short: the note-on is handed to the host within its own send (nothing holds
    // it back while the note-off keeps its time), and the note-off goes out from a
    // half-second timer set after that. How late a busy machine lets the note-off arrive is
    // not this test's business.
    const sends = await sentNotes(page);
    expect(sends.map((m) => [m.bytes[0], m.toHostAtOnce])).toEqual([
      [0x90, 1],
      [0x80, 1],
    ]);
    expect(sends[1].timer).toEqual({ number: expect.any(Number), delay: 500 });
    expect(sends[1].timer!.number).toBeGreaterThan(sends[0].timersSet);
  });

  it('confirming Stop mid-sustain sends the note-off and ends the session', async () => {
    await choose(page, 'Highest Note', 'F#3 (54)', true);
    // The longest sustain, so the stop lands inside it however busy the machine is. That the
    // note-off goes at once, not when the sustain ends, is held on a fake clock by the
    // recorder's unit test; here the real program must send it and stop.
    await stepNumber(page, 'Sustain Time (ms)', 5000);
    await until('three samples', async () => /\b3 samples/i.test(await bodyText(page)));
    const from = await heardCount(page);
    await clickButton(page, 'Start Recording');
    const on = await until('the first note-on', async () =>
      (await heardNotes(page, from)).find((m) => m.bytes[0] === 0x90),
    );
    expect(on.bytes).toEqual([0x90, 48, 100]);
    // Stop, read the question and confirm it in one go inside the page, as quickly as a user.
    const question = await page.evaluate(async () => {
      const button = (name: string) =>
        document.querySelector<HTMLButtonElement>(`button[aria-label="${name}"]`);
      button('Stop the recording session')!.click();
      while (!button('Confirm stop recording')) await new Promise((r) => setTimeout(r, 10));
      const text = document.querySelector('[role="dialog"]')?.textContent ?? '';
      button('Confirm stop recording')!.click();
      return text;
    });
    expect(question).toContain('Progress will be saved for 0 of 3 samples');
    const off = await until('the note-off', async () =>
      (await heardNotes(page, from)).find((m) => m.bytes[0] === 0x80),
    );
    expect(off.bytes).toEqual([0x80, 48, 0]);
    await until('the session stopped', async () =>
      (await bodyText(page)).includes('Ready to record'),
    );
    expect((await heardNotes(page, from)).map((m) => m.bytes[0])).toEqual([0x90, 0x80]);
  });

  it('records three notes, plays each note-on then its note-off, and saves the ZIP through the host', async () => {
    await stepNumber(page, 'Sustain Time (ms)', 500);
    await stepNumber(page, 'Pre-Roll Time (ms)', 100);
    await stepNumber(page, 'Post-Note Time (ms)', 200);
    const from = await heardCount(page);
    await clickButton(page, 'Start Recording');
    await until('the session complete', async () => {
      const text = await bodyText(page);
      return text.includes('3 samples recorded') && /\b3 complete/i.test(text);
    });
    expect((await heardNotes(page, from)).map((m) => m.bytes)).toEqual(
      [48, 51, 54].flatMap((n) => [
        [0x90, n, 100],
        [0x80, n, 0],
      ]),
    );

    const zip = join(app.home.root, 'session.zip');
    writeFileSync(answers, JSON.stringify([{ dialog: 'save', path: zip }]));
    // the report is a notice that closes itself: watched for from before the export; it
    // names the file where the dialog saved it, not the name the dialog offered
    await watchFor(page, ['Successfully exported 3 samples to session.zip']);
    await clickButton(page, 'Export ZIP');
    await waitShown(page, 'Successfully exported 3 samples to session.zip');
    const request = JSON.parse(readFileSync(`${answers}.log`, 'utf8').trim().split('\n')[0]);
    expect(request.dialog).toBe('save');
    expect(JSON.stringify(request.args)).toMatch(/AutoSampler_\d{8}_\d{6}\.zip/);
    expect(JSON.stringify(request.args)).toContain('ZIP Archive');
    expect(existsSync(zip)).toBe(true);
    expect(execFileSync('unzip', ['-t', zip]).toString()).toContain('No errors detected');
    const read = execFileSync('/usr/bin/python3', [
      '-c',
      `import io, json, sys, wave, zipfile
z = zipfile.ZipFile(sys.argv[1])
for name in z.namelist():
    w = wave.open(io.BytesIO(z.read(name)))
    print(json.dumps([name, w.getframerate(), w.getnchannels(), w.getsampwidth(), w.getnframes()]))`,
      zip,
    ])
      .toString()
      .trim()
      .split('\n')
      .map((line) => JSON.parse(line) as [string, number, number, number, number]);
    expect(read.map((r) => r.slice(0, 4))).toEqual([
      ['C3.wav', 22_050, 1, 2],
      ['D#3.wav', 22_050, 1, 2],
      ['F#3.wav', 22_050, 1, 2],
    ]);
    // The tone never stops, so nothing is trimmed: about pre-roll + sustain + post-note.
    for (const [, , , , frames] of read) {
      expect(frames / 22_050).toBeGreaterThan(0.5);
      expect(frames / 22_050).toBeLessThan(1.3);
    }

    // The editor takes the three notes; its keyboard's MIDI picker lists the loopback input.
    await clickButton(page, 'Open in Sample Editor');
    await until('Samples Loaded', async () =>
      (await bodyText(page)).includes('Successfully loaded 3 samples into the Sample Editor.'),
    );
    expect(page.url()).toContain('#/sample-editor');
    await until('the three zones', async () => {
      const text = await bodyText(page);
      return ['C3.wav', 'D#3.wav', 'F#3.wav'].every((name) => text.includes(name));
    });
    await closeTours(page);
    // The picker, open, in a light and a dark theme (a theme change may close it).
    const findPicker = () =>
      page.evaluate(() =>
        [...document.querySelectorAll('.mantine-Popover-dropdown')].some((d) =>
          d.textContent?.includes('Tamblewick Loopback In'),
        ),
      );
    for (const scheme of ['light', 'dark'] as const) {
      await switchTheme(page, 'default', scheme);
      if (!(await findPicker())) await clickButton(page, 'MIDI');
      await until('the picker', findPicker);
      const picker = (
        await page.evaluateHandle(() => {
          const d = [...document.querySelectorAll('.mantine-Popover-dropdown')].find((x) =>
            x.textContent?.includes('Tamblewick Loopback In'),
          )!;
          d.scrollIntoView({ block: 'center' });
          return d;
        })
      ).asElement() as ElementHandle<Element>;
      await settled(page);
      // A clip of the window as shown (an element capture redraws without the open popover).
      const box = (await picker.boundingBox())!;
      await page.screenshot({
        path: `${screenshotDir}/auto-sampler-desktop-midi-picker-${scheme}.png`,
        clip: { x: box.x - 8, y: box.y - 60, width: box.width + 16, height: box.height + 68 },
        captureBeyondViewport: false,
      });
    }
    await switchTheme(page, 'default', 'light');
    await page.keyboard.press('Escape');
  });

  it('offers the session back after a reload mid-session, with its recorded notes and the chosen devices', async () => {
    await page.evaluate(() => (window.location.hash = '#/auto-sampler'));
    await startNewSession(page);
    await listenOnLoopbackIn(page);
    const from = await heardCount(page);
    await clickButton(page, 'Start Recording');
    // Mid-session: the first note is processed and stored, the second one sounds.
    await until('the second note sounding with the first one done', async () => {
      const second = (await heardNotes(page, from)).some(
        (m) => m.bytes[0] === 0x90 && m.bytes[1] === 51,
      );
      return second && (await bodyText(page)).includes('1/3');
    });
    await page.reload();
    // Offered with the editor's work of the test before (the samples it was sent), together.
    await until(
      'the recovery offer',
      async () => (await bodyText(page)).includes('Recover Previous Sessions?'),
      20_000,
    );
    const offer = await bodyText(page);
    expect(offer).toContain('Auto-Sampler');
    expect(offer).toMatch(/Items:\s*1 sample\b/);
    expect(offer).toContain('Sample Editor (Multisample)');
    await page.click('button[aria-label="Recover the chosen sessions"]');
    await until('the recovered row', async () => {
      const text = await bodyText(page);
      return text.includes('C3') && /\b1 complete/i.test(text);
    });
    // The recovered note's audio was decoded again: its waveform and its play button are there.
    expect(await page.$('[aria-label="Play sample C3"]:not([disabled])')).not.toBeNull();
    // The device choices came back from the program's store.
    expect(await fieldValues(page, ['Audio Input Device', 'MIDI Output Device'])).toEqual([
      fakeInput,
      loopbackOut,
    ]);
  });

  it('brings the chosen devices, channel and a processing setting back after a restart', async () => {
    await choose(page, 'MIDI Channel', 'Channel 2');
    const processing = async () => {
      const closed = await page.$('[data-section="audio-processing"] [aria-expanded="false"]');
      await closed?.click();
      await until(
        'the processing settings',
        async () => (await fieldValues(page, ['Channels']))[0] !== null,
      );
    };
    await processing();
    await choose(page, 'Channels', 'Stereo');
    // Stopped only once the program has written both changes to its store.
    await until('the preferences on disk', async () => {
      const stored = storedPreferences(app.home.data);
      return stored?.auto_sampler_midi_channel === 2 && stored?.auto_sampler_output_channels === 2;
    });

    await app.stop();
    app = await launchDesktop({ home: app.home, env });
    page = app.page;
    // The session recovered before is kept for the next start; declined here, so what the
    // panel shows comes from the preferences alone.
    await until(
      'the recovery offer',
      async () => (await bodyText(page)).includes('Recover Previous Session'),
      60_000,
    );
    await page.click('button[aria-label^="Discard previous session"]');
    await page.evaluate(() => (window.location.hash = '#/auto-sampler'));
    const devices = ['Audio Input Device', 'MIDI Output Device', 'MIDI Channel'];
    const wanted = [fakeInput, loopbackOut, 'Channel 2'];
    await until(
      'the stored choices',
      async () => JSON.stringify(await fieldValues(page, devices)) === JSON.stringify(wanted),
      20_000,
    ).catch(() => undefined);
    expect(await fieldValues(page, devices)).toEqual(wanted);
    await processing();
    // The timings are not kept: the sustain is back at its default, not the session's 500 ms.
    const [channels, sustain] = await fieldValues(page, ['Channels', 'Sustain Time (ms)']);
    expect(channels).toBe('Stereo');
    expect(sustain?.replace(/\D/g, '')).toBe('2000');
    // a stop and a start of the program: each can take a minute on two loaded processors
  }, 300_000);
});
