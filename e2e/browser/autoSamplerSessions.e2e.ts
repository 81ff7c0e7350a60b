// Auto-sampler sessions as a returning user meets them. One the page was reloaded in: the page
// goes the moment the first of three notes shows Complete, the start offers that sample, the
// note that was being taken comes back to be recorded again, and Start Recording asks before
// it goes on with the missing notes only; the level alert stays quiet for a good input; New
// Session over its samples asks, and Cancel keeps them. One whose input is silent ends in no
// success words, and New Session, with nothing to lose, asks nothing. At Extra Large text the recording panel's
// buttons and the rows' badges are whole.
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { chooseThreeNotes, rowBadges } from '../support/autoSamplerPanel';
import { seriousAxeFindings, settled } from '../support/axe';
import { bundleForPage } from '../support/bundle';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { EXTRA_LARGE_SCALE, cutOffBadges, cutOffButtonLabels } from '../support/largeText';
import { bodyText, clickButton, until, waitText } from '../support/pageActions';
import { RETURNING_USER_STORAGE } from '../support/pageStorage';
import { screenshotDir } from '../support/paths';

let synthScript = '';
beforeAll(() => {
  synthScript = bundleForPage('ui/testing/test-synth/browserEntry.ts');
}, 120_000);

// A returning user's page (terms accepted, tours seen, not driven as automation, so the start
// offers saved work) with the test synth as its MIDI output and audio input.
async function returningPage(
  session: BrowserSession,
  fontScale?: string,
  synth: { level?: number } = {},
) {
  const page = await session.newPage();
  const errors = collectPageErrors(page);
  const storage: Record<string, string> = {
    ...RETURNING_USER_STORAGE,
    'tour_seen:auto-sampler': 'true',
    ...(fontScale ? { tamblewick_font_scale: fontScale } : {}),
  };
  await page.evaluateOnNewDocument(
    `Object.defineProperty(Navigator.prototype, 'webdriver', { get: () => false });
     for (const [k, v] of Object.entries(${JSON.stringify(storage)})) localStorage.setItem(k, v);
     ${synthScript};
     TamblewickTestSynth.installTestSynth(window, ${JSON.stringify(synth)});
     ${ALERT_WATCH}`,
  );
  await page.goto(`${session.server.url}/#/auto-sampler`, { waitUntil: 'networkidle0' });
  await waitText(page, '1. Input Setup');
  return { page, errors };
}

// Every text the level alert region said on this page.
const ALERT_WATCH = `window.__levelAlerts = [];
  new MutationObserver(() => {
    const text = document.querySelector('[role="alert"][aria-live="assertive"]')?.textContent;
    if (text && window.__levelAlerts.at(-1) !== text) window.__levelAlerts.push(text);
  }).observe(document, { subtree: true, childList: true, characterData: true });`;

const levelAlerts = (page: Page) =>
  page.evaluate(() => (window as never as { __levelAlerts: string[] }).__levelAlerts);

/** The note-on messages the synth received on this document. */
const notesPlayed = (page: Page): Promise<number[]> =>
  page.evaluate(() =>
    (
      window as never as { __tamblewickTestSynth: { received: { bytes: number[] }[] } }
    ).__tamblewickTestSynth.received
      .filter((m) => (m.bytes[0] & 0xf0) === 0x90)
      .map((m) => m.bytes[1]),
  );

const buttonEnabled = (page: Page, name: string) =>
  page.evaluate(
    (n) =>
      [...document.querySelectorAll('button')].some(
        (b) => b.getAttribute('aria-label') === n && !b.disabled,
      ),
    name,
  );

/** The dialog's button labels that do not fit their button. */
const cutOffInDialog = (page: Page) =>
  page.$$eval('[role="dialog"] .mantine-Button-label', (labels) =>
    labels
      .filter((e) => e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1)
      .map((e) => String(e.textContent)),
  );

const dialogOpen = (page: Page) =>
  page.evaluate(() => document.querySelector('[role="dialog"]') !== null);

/** A picture of the view, scrolled to the section named (the results, the recording panel). */
async function shoot(page: Page, name: string, section?: string) {
  if (section)
    await page.evaluate(
      (s) => document.querySelector(`[data-section="${s}"]`)?.scrollIntoView({ block: 'start' }),
      section,
    );
  await settled(page);
  await page.screenshot({ path: join(screenshotDir, `auto-sampler-sessions-${name}.png`) });
}

async function withBrowser(test: (session: BrowserSession) => Promise<void>) {
  const session = await startBrowser(['--autoplay-policy=no-user-gesture-required']);
  try {
    await test(session);
  } finally {
    await session.close();
  }
}

describe('an auto-sampler session the page was reloaded in', { timeout: 240_000 }, () => {
  it('comes back with its finished note and goes on from the first missing one', () =>
    withBrowser(async (s) => {
      const { page, errors } = await returningPage(s);
      await page.setViewport({ width: 1200, height: 700 });
      await chooseThreeNotes(page);
      await until('three samples', async () => /\b3 samples/i.test(await bodyText(page)));
      // The page goes the moment the first row shows Complete, before anything else can run.
      await page.evaluate(() => {
        const watch = new MutationObserver(() => {
          const badge = document.querySelector('[data-note="48"] .mantine-Badge-root');
          if (badge?.textContent !== 'Complete') return;
          watch.disconnect();
          sessionStorage.setItem('e2e-reloaded', '1');
          location.reload();
        });
        watch.observe(document.body, { subtree: true, childList: true, characterData: true });
      });
      await clickButton(page, 'Start Recording');

      const offer = await until('the recovery offer', () =>
        page
          .evaluate(() => {
            if (!sessionStorage.getItem('e2e-reloaded')) return null;
            const dialog = [...document.querySelectorAll('[role="dialog"]')].find((d) =>
              /Recover Previous Session/.test(d.textContent ?? ''),
            ) as HTMLElement | undefined;
            return dialog?.innerText ?? null;
          })
          .catch(() => null),
      );
      expect(offer).toContain('Auto-Sampler');
      expect(offer).toContain('1 sample');
      await shoot(page, 'offer');
      await clickButton(page, 'Recover Session');
      await until('the recovered rows', async () => (await rowBadges(page)).length === 3);
      // The note that was being taken is to be recorded again: pending, and retakeable.
      expect(await rowBadges(page)).toEqual(['Complete', 'Pending', 'Pending']);
      await until('the recovered sample playable', () => buttonEnabled(page, 'Play sample C3'));
      expect(await buttonEnabled(page, 'Retake sample D#3')).toBe(true);
      expect(await bodyText(page)).toContain('1 of 3 samples kept');
      await shoot(page, 'rows', 'results');
      expect(await seriousAxeFindings(page)).toEqual([]);

      await clickButton(page, 'Start Recording');
      await waitText(page, 'Continue This Session?');
      expect(await bodyText(page)).toContain(
        'This session already holds 1 sample. Record the 2 notes still missing and keep them',
      );
      await shoot(page, 'question');
      expect(await seriousAxeFindings(page)).toEqual([]);
      await clickButton(page, 'Record Missing Notes');
      await until(
        'the session complete',
        async () => {
          const text = await bodyText(page);
          return text.includes('3 samples recorded') && /\b3 complete/i.test(text);
        },
        120_000,
      );
      expect(await rowBadges(page)).toEqual(['Complete', 'Complete', 'Complete']);
      // Only the two missing notes were played after the reload.
      expect(await notesPlayed(page)).toEqual([51, 54]);
      // A good input never hears that it is too quiet.
      expect(await levelAlerts(page)).toEqual([]);
      await shoot(page, 'finished', 'recording');

      // New Session over the three samples asks first, and Cancel keeps every one of them.
      await clickButton(page, 'New Session');
      await waitText(page, 'Discard the Recorded Samples?');
      expect(await bodyText(page)).toContain(
        'This session holds 3 samples. A new session starts empty and discards them.',
      );
      await shoot(page, 'new-session-question');
      expect(await seriousAxeFindings(page)).toEqual([]);
      await page.evaluate(() =>
        [...document.querySelectorAll<HTMLButtonElement>('[role="dialog"] button')]
          .find((b) => b.textContent?.trim() === 'Cancel')
          ?.click(),
      );
      await until('the question closed', async () => !(await dialogOpen(page)));
      expect(await rowBadges(page)).toEqual(['Complete', 'Complete', 'Complete']);
      expect(await bodyText(page)).toContain('3 samples recorded');
      expect(await buttonEnabled(page, 'Play sample C3')).toBe(true);

      // Brought back at Extra Large text, the finished session asks the same, its buttons whole.
      await page.evaluate(
        (scale) => localStorage.setItem('tamblewick_font_scale', scale),
        EXTRA_LARGE_SCALE,
      );
      await page.reload({ waitUntil: 'networkidle0' });
      await waitText(page, 'Recover Previous Session');
      await clickButton(page, 'Recover Session');
      await until('the recovered session', async () => (await rowBadges(page)).length === 3);
      await clickButton(page, 'New Session');
      await waitText(page, 'Discard the Recorded Samples?');
      await shoot(page, 'new-session-question-xl');
      expect(await cutOffInDialog(page)).toEqual([]);
      expect(await seriousAxeFindings(page)).toEqual([]);
      expect(errors).toEqual([]);
    }));

  it('keeps the recording panel’s buttons and the rows’ badges whole at Extra Large text', () =>
    withBrowser(async (s) => {
      const { page } = await returningPage(s, EXTRA_LARGE_SCALE);
      await page.setViewport({ width: 1200, height: 700 });
      await chooseThreeNotes(page);
      // Measured in the page while the second note records and the first shows Complete.
      await page.evaluate(() => {
        const cut = (selector: string) =>
          [...document.querySelectorAll(selector)]
            .filter((e) => (e as HTMLElement).offsetParent !== null)
            .filter((e) => e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1)
            .map((e) => String(e.textContent));
        const w = window as never as { __cutWhileRecording: unknown };
        const watch = new MutationObserver(() => {
          const badge = (note: number) =>
            document.querySelector(`[data-note="${note}"] .mantine-Badge-root`)?.textContent;
          if (badge(48) !== 'Complete' || badge(51) !== 'Recording') return;
          if (!document.querySelector('[aria-label="Stop the recording session"]')) return;
          watch.disconnect();
          w.__cutWhileRecording = {
            buttons: cut('[data-testid="content"] .mantine-Button-label'),
            badges: cut('[data-testid="content"] .mantine-Badge-label'),
          };
        });
        watch.observe(document.body, { subtree: true, childList: true, characterData: true });
      });
      await clickButton(page, 'Start Recording');
      const cut = await until('the measurement', () =>
        page.evaluate(
          () => (window as never as { __cutWhileRecording: unknown }).__cutWhileRecording ?? null,
        ),
      );
      expect(cut).toEqual({ buttons: [], badges: [] });
      // Paused, the panel stays as it was for a look: Resume and Stop, the rows below.
      await clickButton(page, 'Pause');
      await waitText(page, 'Resume');
      await shoot(page, 'recording-xl', 'recording');
      await shoot(page, 'results-xl', 'results');
      expect(await cutOffButtonLabels(page)).toEqual([]);
      expect(await cutOffBadges(page)).toEqual([]);
      await clickButton(page, 'Stop');
      await clickButton(page, 'Stop Recording');
      await waitText(page, 'samples kept');
      await clickButton(page, 'Start Recording');
      await waitText(page, 'Continue This Session?');
      await shoot(page, 'question-xl');
      expect(await cutOffInDialog(page)).toEqual([]);
      expect(await seriousAxeFindings(page)).toEqual([]);
    }));

  it('with a silent input names each note silent and ends in no success words', () =>
    withBrowser(async (s) => {
      const { page, errors } = await returningPage(s, undefined, { level: 0 });
      await page.setViewport({ width: 1200, height: 700 });
      await chooseThreeNotes(page);
      await clickButton(page, 'Start Recording');
      await waitText(page, 'Nothing Recorded');
      expect(await rowBadges(page)).toEqual(['Silent', 'Silent', 'Silent']);
      const text = await bodyText(page);
      expect(text).toContain('Nothing recorded: check the audio input');
      expect(text).toContain(
        'No sound reached the audio input: check the audio input, then retake the notes below.',
      );
      expect(text).not.toContain('Recording Complete');
      expect(text).not.toMatch(/Successfully recorded/);
      // Nothing was kept, so nothing is offered to export.
      expect(text).not.toContain('Export ZIP');
      // A note was heard and stayed silent: the level alert says so.
      expect(await levelAlerts(page)).toContain('Audio level too low - increase gain');
      await shoot(page, 'silent', 'recording');
      expect(await seriousAxeFindings(page)).toEqual([]);
      // Nothing recorded would be lost: New Session empties the session without a question.
      await clickButton(page, 'New Session');
      await waitText(page, 'Ready to record');
      expect(await dialogOpen(page)).toBe(false);
      expect(await rowBadges(page)).toEqual([]);
      expect(errors).toEqual([]);
    }));
});
