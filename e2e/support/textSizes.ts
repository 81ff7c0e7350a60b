// Looking at a screen at the normal text size and at Extra Large, as a user who set either
// would see it; the page is back at the normal size afterwards.
import type { Page } from 'puppeteer-core';
import { settled } from './axe';
import { EXTRA_LARGE_SCALE, setFontScale } from './largeText';

export type TextSize = 'normal' | 'xl';

/** Runs `look` once the page has settled at each text size, normal first. */
export async function atEachTextSize(
  page: Page,
  look: (size: TextSize) => Promise<void>,
): Promise<void> {
  for (const [scale, size] of [
    ['1', 'normal'],
    [EXTRA_LARGE_SCALE, 'xl'],
  ] as const) {
    await setFontScale(page, scale);
    await settled(page);
    await look(size);
  }
  await setFontScale(page, '1');
  await settled(page);
}
