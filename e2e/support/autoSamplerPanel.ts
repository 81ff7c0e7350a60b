// Filling in the auto-sampler's configuration panel with real clicks and key presses, for the
// browser and the desktop tests alike.
import type { ElementHandle, Page } from 'puppeteer-core';
import { until } from './pageActions';

// Types a whole number into the number field with the given label.
export async function typeNumber(page: Page, label: string, value: number) {
  const id = await page.evaluate(
    (l) =>
      [...document.querySelectorAll('label')].find((x) => x.textContent?.trim() === l)?.htmlFor,
    label,
  );
  const input = (await page.$(`[id="${id}"]`))!;
  await input.click({ count: 3 });
  await page.keyboard.press('Backspace');
  await input.type(String(value));
  await page.keyboard.press('Tab');
}

// Picks an entry of a Mantine select by its label and the option's text, with real clicks.
export async function choose(page: Page, label: string, option: string, search = false) {
  const input = (await until(`select "${label}" enabled`, () =>
    page
      .evaluateHandle((l) => {
        const field = [...document.querySelectorAll('label')].find(
          (x) => x.textContent?.trim() === l,
        );
        const el = field?.htmlFor
          ? (document.getElementById(field.htmlFor) as HTMLInputElement | null)
          : null;
        return el && !el.disabled ? el : null;
      }, label)
      .then((h) => (h.asElement() ? (h as ElementHandle<HTMLInputElement>) : null)),
  )) as ElementHandle<HTMLInputElement>;
  // a long list shows only what the typed text leaves: the shown value is replaced first
  await input.click(search ? { count: 3 } : {});
  if (search) {
    await input.type(option);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await until(`"${option}" chosen`, () => input.evaluate((el, o) => el.value === o, option));
    return;
  }
  const item = (await until(`option "${option}"`, () =>
    page
      .evaluateHandle(
        (o) =>
          [...document.querySelectorAll('[role="option"]')].find(
            (x) => x.textContent?.trim() === o,
          ) ?? null,
        option,
      )
      .then((h) => (h.asElement() ? (h as ElementHandle<Element>) : null)),
  )) as ElementHandle<Element>;
  await item.click();
}
