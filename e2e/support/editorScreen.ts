// Helpers for browser tests of the sample editor screen: mode and option choices by their
// visible texts, and reading what the list shows.
import type { Page } from 'puppeteer-core';
import { until } from './pageActions';

/** Clicks the label reading `text` (segmented choices, switches), inside `within` when given. */
export async function clickLabel(page: Page, text: string, within?: string): Promise<void> {
  await until(`label "${text}"`, () =>
    page.evaluate(
      (t, w) => {
        const root = w ? document.querySelector(w) : document;
        const label = [...(root?.querySelectorAll('label') ?? [])].find(
          (l) => (l.textContent ?? '').trim() === t,
        );
        label?.click();
        return !!label;
      },
      text,
      within ?? null,
    ),
  );
}

/** Opens the select labelled `label` and picks the option reading `option`. */
export async function chooseOption(page: Page, label: string, option: string): Promise<void> {
  await page.evaluate((l) => {
    const element = [...document.querySelectorAll('label')].find(
      (x) => (x.textContent ?? '').trim() === l,
    );
    const input = element?.htmlFor ? document.getElementById(element.htmlFor) : null;
    (input as HTMLElement | null)?.click();
  }, label);
  await until(`option "${option}"`, () =>
    page.evaluate((o) => {
      const item = [...document.querySelectorAll('[role="option"]')].find(
        (x) => (x.textContent ?? '').trim() === o,
      ) as HTMLElement | undefined;
      item?.click();
      return !!item;
    }, option),
  );
}

export const rowNames = (page: Page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('[data-testid="sample-row"]')].map(
      (row) => row.querySelector('[title]')?.getAttribute('title') ?? '',
    ),
  );

export const waitRows = (page: Page, count: number, timeout = 20_000) =>
  until(`${count} sample rows`, async () => (await rowNames(page)).length === count, timeout);

/** Clicks the enabled button whose accessible name or text is `name`, in the top dialog when asked. */
export async function clickNamed(page: Page, name: string, inDialog = false): Promise<void> {
  await until(`button "${name}"`, () =>
    page.evaluate(
      (n, d) => {
        const dialogs = [...document.querySelectorAll('[role="dialog"]')];
        const root = d ? dialogs[dialogs.length - 1] : document;
        const button = [...(root?.querySelectorAll('button') ?? [])].find(
          (b) =>
            !b.disabled &&
            ((b.getAttribute('aria-label') ?? '') === n || (b.textContent ?? '').trim() === n),
        );
        button?.click();
        return !!button;
      },
      name,
      inDialog,
    ),
  );
}
