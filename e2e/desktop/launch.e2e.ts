// Starting the program the way `make run` does: no sandbox switch set by hand, and a
// clear message when there is no display to open a window on.
import { spawnSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import { userInfo } from 'node:os';
import { describe, expect, it } from 'vitest';
import { desktopEnv, launchDesktop, makeHome } from '../support/desktop';
import { desktopBinary } from '../support/paths';

const rootNotice =
  "Tamblewick is running as root: the web view's sandbox cannot run for root, so it starts " +
  'without it. Use a normal account for everyday work.';

describe('starting the program as make run does', () => {
  it(`reaches its page as ${userInfo().username}, with no sandbox variable set`, async () => {
    const app = await launchDesktop({ unset: ['QTWEBENGINE_DISABLE_SANDBOX'] });
    try {
      await app.page.waitForFunction(() => document.getElementById('root')?.childElementCount, {
        timeout: 30_000,
      });
      expect(app.page.url()).toMatch(/^twapp:\/\/localhost\//);
      // Only root is told the sandbox is off; every other account keeps it.
      const told = app.output().includes(rootNotice);
      expect(told).toBe(process.getuid?.() === 0);
      // The virtual X server has no GPU: its OpenGL is a CPU rasteriser (or none), so the
      // window is drawn by the software scene graph, and the program says which it chose.
      expect(app.output()).toMatch(
        /Tamblewick draws its window in software: OpenGL is (not available|.*(llvmpipe|softpipe|Software Rasterizer|SwiftShader).*)\./,
      );
      // The terminal keeps to the program's own lines: no web engine dump, no page console,
      // no MIDI library chatter (the page has logged to its console by now), none of the
      // engine's own log lines (a missing session bus: "[…:ERROR:bus.cc(…)] …").
      await app.page.waitForFunction(() => document.body.innerText.includes('Device Info'), {
        timeout: 30_000,
      });
      // Sound played as the editor's Play does: without a session bus the engine logs that
      // it could not reach one, which stays out of the terminal.
      await app.page.evaluate(async () => {
        const context = new AudioContext();
        const tone = context.createOscillator();
        tone.connect(context.destination);
        tone.start();
        await new Promise((r) => setTimeout(r, 500));
        tone.stop();
        await context.close();
      });
      // Looked at once the program has ended and its output is closed: all it ever printed.
      const closed = new Promise<void>((resolve) => app.process.once('close', () => resolve()));
      await app.stop();
      await closed;
      const noises = [
        /^qt\.webenginecontext/m,
        /^js: /m,
        /^ALSA lib /m,
        /^MidiInAlsa::/m,
        /:(ERROR|WARNING|INFO):[\w./-]+\.cc\(\d+\)\]/m,
      ];
      for (const noise of noises) expect(app.output()).not.toMatch(noise);
    } finally {
      await app.stop();
    }
  }, 120_000);

  it.each([
    ['neither display variable', {}],
    ['an X11 display nobody serves', { DISPLAY: ':9731' }],
    ['the X11 platform asked for by name', { QT_QPA_PLATFORM: 'xcb' }],
  ])('says a desktop session is needed with %s', (_name, extra: Record<string, string>) => {
    const home = makeHome();
    try {
      const result = spawnSync(desktopBinary, [], {
        env: desktopEnv(
          home,
          extra,
          ['DISPLAY', 'WAYLAND_DISPLAY', 'QT_QPA_PLATFORM'].filter((name) => !(name in extra)),
        ),
        encoding: 'utf8',
        timeout: 30_000,
      });
      expect(result.status).not.toBe(0);
      expect(result.status).not.toBeNull();
      expect(result.stderr.trim()).toBe(
        'Tamblewick needs a desktop session: no X11 or Wayland display was found. For a ' +
          'headless check, run it under xvfb-run.',
      );
    } finally {
      rmSync(home.root, { recursive: true, force: true });
    }
  });
});
