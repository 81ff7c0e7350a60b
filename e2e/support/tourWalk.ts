// Replaying a guided tour from Settings and stepping through it, reading each step once
// its popover has settled.
import type { Page } from 'puppeteer-core';
import { until } from './pageActions';

export interface ShownStep {
  title: string;
  progress: string;
  note: string | null;
  /** Everything the popover says. */
  text: string;
  anchored: boolean;
}

export const tourPopover = (page: Page): Promise<ShownStep | null> =>
  page.evaluate(() => {
    const box = document.querySelector('.driver-popover');
    if (!box || getComputedStyle(box).opacity !== '1') return null;
    return {
      title: box.querySelector('.driver-popover-title')?.textContent ?? '',
      progress: box.querySelector('.driver-popover-progress-text')?.textContent ?? '',
      note: box.querySelector('.tw-tour-note')?.textContent ?? null,
      text: box.textContent ?? '',
      anchored: !box.querySelector('.driver-popover-arrow-none'),
    };
  });

/** Opens Settings and presses the replay button of the tour labelled `label`. */
export async function replayTour(page: Page, label: string): Promise<void> {
  await page.evaluate(() => (window.location.hash = '#/settings'));
  const button = await page.waitForSelector(`button[aria-label="Replay ${label}"]`);
  await button!.evaluate((b) => (b as HTMLButtonElement).click());
}

/**
 * Replays a tour and steps through it to its end with Next; `onStep` runs on each step once
 * it has settled (a screenshot, a measurement).
 */
export async function walkTour(
  page: Page,
  label: string,
  onStep?: (step: ShownStep, index: number) => Promise<void>,
): Promise<ShownStep[]> {
  await replayTour(page, label);
  const seen: ShownStep[] = [];
  for (;;) {
    const step = await until(`step ${seen.length + 1} of the ${label}`, async () => {
      const now = await tourPopover(page);
      return now && now.title !== seen.at(-1)?.title ? now : null;
    });
    seen.push(step);
    await onStep?.(step, seen.length);
    const last = step.progress.startsWith(`${seen.length} of ${seen.length}`) || !step.progress;
    await page.click('.driver-popover-next-btn');
    if (last) break;
  }
  await until(`the ${label} closed`, async () => (await page.$('.driver-popover')) === null);
  return seen;
}
