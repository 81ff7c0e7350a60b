// A song that states no length, in the real program: an hour of MP3 without a frame count,
// chosen and then chosen again with "Choose a Different File", keeps its length on the card
// both times (the stem service counts its packets), the panel says one thing about it, and
// "Extract Stems" is never offered for it (an hour cannot be split at once).
import { spawnSync } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchDesktop, makeHome, type DesktopSession } from '../support/desktop';
import { until } from '../support/pageActions';
import { screenshotDir } from '../support/paths';
import { clickEnabledButton, openSplitterPage, testPackEnv } from '../support/stems';

function ffmpeg(args: string[]): void {
  const made = spawnSync('ffmpeg', ['-nostdin', '-loglevel', 'error', '-y', ...args]);
  if (made.status !== 0) throw new Error(`ffmpeg: ${made.stderr}`);
}

describe('a song that states no length', () => {
  let app: DesktopSession;
  const home = makeHome();
  const folder = join(home.root, 'Downloads');
  const song = join(folder, 'hour.mp3');
  const answers = join(home.root, 'dialog-answers.json');
  const body = () => app.page.evaluate(() => document.body.innerText);
  const extractOffered = () =>
    app.page.evaluate(() => {
      const button = [...document.querySelectorAll('button')].find((b) =>
        b.textContent?.trim().startsWith('Extract Stems'),
      );
      return !!button && !button.disabled && button.dataset.disabled !== 'true';
    });
  // Counts the page's answered source probes, so a choice is known to have been made.
  const countProbes = () =>
    app.page.evaluate(() => {
      const host = (window as unknown as { __TAMBLEWICK_HOST__: Record<string, unknown> })
        .__TAMBLEWICK_HOST__;
      const invoke = (host.invoke as (n: string, a: unknown) => Promise<unknown>).bind(host);
      host.probes = 0;
      host.invoke = (name: string, args: unknown) => {
        const answer = invoke(name, args);
        if (name === 'stems_prepare_source')
          void answer.finally(() => (host.probes = (host.probes as number) + 1));
        return answer;
      };
    });
  const probes = () =>
    app.page.evaluate(
      () =>
        (window as unknown as { __TAMBLEWICK_HOST__: { probes: number } }).__TAMBLEWICK_HOST__
          .probes,
    );
  // Two frames drawn: what the last answer changed is on the page.
  const drawn = () =>
    app.page.evaluate(
      () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))),
    );
  // The card's name and length, and what the panel says, once choice `n` has settled.
  const settledCard = (n: number) =>
    until(
      'the chosen song to settle',
      async () => {
        if ((await probes()) < n) return null;
        await drawn();
        const text = await body();
        const busy = await app.page.evaluate(
          () =>
            !!document.querySelector('[aria-label="Loading the waveform"]') ||
            [...document.querySelectorAll('button')].some(
              (b) => b.textContent?.includes('Choose a Different File') && b.dataset.loading,
            ),
        );
        return !busy && text.includes('Preview not available for this file') ? text : null;
      },
      120_000,
    );

  beforeAll(async () => {
    mkdirSync(folder, { recursive: true });
    const minute = join(home.root, 'minute.mp3');
    ffmpeg([
      ...['-f', 'lavfi', '-i', 'anullsrc=r=8000:cl=mono', '-t', '60'],
      ...['-c:a', 'libmp3lame', '-b:a', '8k', '-write_xing', '0', minute],
    ]);
    ffmpeg(['-stream_loop', '59', '-i', minute, '-c', 'copy', '-write_xing', '0', song]);
    writeFileSync(
      answers,
      JSON.stringify([
        { dialog: 'open', path: song },
        { dialog: 'open', path: song },
      ]),
    );
    app = await launchDesktop({ home, env: testPackEnv(home, answers) });
    await openSplitterPage(app);
  }, 240_000);

  afterAll(async () => {
    await app?.stop();
    rmSync(home.root, { recursive: true, force: true });
  });

  it('keeps its length when chosen twice, and is never offered for a whole split', async () => {
    await countProbes();
    await clickEnabledButton(app.page, 'Browse for an Audio File', 60_000);
    for (const [n, choice] of ['first', 'again'].entries()) {
      const text = await settledCard(n + 1);
      await app.page.screenshot({ path: join(screenshotDir, `stems-unstated-${choice}.png`) });
      expect(text, choice).toMatch(/hour\s+1:00:\d\d/);
      expect(text, choice).not.toContain('The length of this file is not known yet');
      expect(text, choice).toContain('At most 15:00 can be split at once');
      expect(await extractOffered(), choice).toBe(false);
      if (choice === 'first') await clickEnabledButton(app.page, 'Choose a Different File');
    }
  }, 300_000);
});
