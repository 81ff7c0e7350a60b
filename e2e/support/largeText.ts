import type { Page } from 'puppeteer-core';

// Extra Large text (the settings' largest scale) and what a label cut off by it looks like.

export const EXTRA_LARGE_SCALE = '1.5';

/** Sets the text size in place, as the accessibility settings do. */
export const setFontScale = (page: Page, scale: string) =>
  page.evaluate((value) => {
    localStorage.setItem('tamblewick_font_scale', value);
    window.dispatchEvent(new Event('accessibility-settings-changed'));
  }, scale);

/** The visible button labels in the page's content whose text does not fit their box. */
export const cutOffButtonLabels = (page: Page): Promise<string[]> =>
  page.$$eval('[data-testid="content"] .mantine-Button-label', (labels) =>
    labels
      .filter((e) => (e as HTMLElement).offsetParent !== null)
      .filter((e) => e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1)
      .map((e) => String(e.textContent)),
  );

/** The visible badges in the page's content whose text does not fit their box. */
export const cutOffBadges = (page: Page): Promise<string[]> =>
  page.$$eval('[data-testid="content"] .mantine-Badge-root', (badges) =>
    badges
      .filter((e) => (e as HTMLElement).offsetParent !== null)
      .filter((e) => {
        const label = e.querySelector('.mantine-Badge-label') ?? e;
        return label.scrollWidth > label.clientWidth + 1 || e.scrollWidth > e.clientWidth + 1;
      })
      .map((e) => String(e.textContent)),
  );
