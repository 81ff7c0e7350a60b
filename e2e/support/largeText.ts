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

/**
 * The visible texts in the page's content cut at their side: a badge or label ended in "…", and
 * a box of the page that holds more than it shows sideways (a table whose columns go out of
 * view behind a scroll). A box built to scroll sideways (the keyboard, a timeline) says so with
 * `data-scrolls-sideways`; boxes that hold no text (a switch's track) are not asked.
 */
export const cutOffContent = (page: Page): Promise<string[]> =>
  page.$$eval('[data-testid="content"] *', (all) =>
    all.flatMap((e) => {
      const el = e as HTMLElement;
      if (el.offsetParent === null || el.clientWidth <= 1) return [];
      if (el.closest('[data-scrolls-sideways]')) return [];
      const text = (el.textContent ?? '').trim();
      if (!text || el.scrollWidth <= el.clientWidth + 1) return [];
      const style = getComputedStyle(el);
      const clipped = style.textOverflow === 'ellipsis' || style.overflowX !== 'visible';
      if (!clipped) return [];
      const what = style.textOverflow === 'ellipsis' ? 'label' : 'box';
      return [`${what} "${text.slice(0, 40)}" shows ${el.clientWidth} of ${el.scrollWidth} px`];
    }),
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
