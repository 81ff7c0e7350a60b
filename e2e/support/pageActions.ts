import type { Page } from 'puppeteer-core';

// Waiting for and acting on what a page shows, by its visible texts.

export async function until<T>(
  what: string,
  probe: () => Promise<T | null | false | undefined>,
  timeout = 30_000,
): Promise<T> {
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    const value = await probe();
    if (value) return value;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`timed out waiting for ${what}`);
}

export const bodyText = (page: Page) => page.evaluate(() => document.body.innerText);

export const waitText = (page: Page, text: string) =>
  until(`"${text}"`, async () => (await bodyText(page)).includes(text));

/** Clicks the enabled button reading `text`, `times` times in the same moment. */
export async function clickButton(page: Page, text: string, times = 1): Promise<void> {
  await until(`button "${text}"`, () =>
    page.evaluate(
      (t) =>
        [...document.querySelectorAll('button')].some(
          (b) => (b.textContent ?? '').trim() === t && !b.disabled,
        ),
      text,
    ),
  );
  await page.evaluate(
    (t, n) => {
      const button = [...document.querySelectorAll('button')].find(
        (b) => (b.textContent ?? '').trim() === t,
      );
      for (let i = 0; i < n; i++) button?.click();
    },
    text,
    times,
  );
}

/** Taps the enabled button reading `text` as a finger would, scrolling it into view first. */
export async function tapButton(page: Page, text: string): Promise<void> {
  await clickButton(page, text, 0); // waits for it to be there and enabled, clicks nothing
  const button = await page.evaluateHandle(
    (t) =>
      [...document.querySelectorAll('button')].find(
        (b) => (b.textContent ?? '').trim() === t && !b.disabled,
      ) ?? null,
    text,
  );
  await button.asElement()!.tap();
}
