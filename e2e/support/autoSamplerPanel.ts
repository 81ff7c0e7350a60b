// Filling in the auto-sampler's configuration panel with real clicks and key presses, for the
// browser and the desktop tests alike.
import type { ElementHandle, Page } from 'puppeteer-core';
import { clickButton, until } from './pageActions';

// Sets the number field with the given label with its arrow keys, one step at a time, as a
// keyboard user would. Typed digits are not used: the panel re-renders with every level
// reading, which can move the caret while the digits arrive.
export async function stepNumber(page: Page, label: string, value: number) {
  const id = await page.evaluate(
    (l) =>
      [...document.querySelectorAll('label')].find((x) => x.textContent?.trim() === l)?.htmlFor,
    label,
  );
  const input = (await page.$(`[id="${id}"]`))!;
  const shown = async () =>
    Number((await input.evaluate((el) => (el as HTMLInputElement).value)).replace(/\D/g, ''));
  await input.focus();
  for (let presses = 0; presses < 100; presses++) {
    const now = await shown();
    if (now === value) break;
    await page.keyboard.press(now > value ? 'ArrowDown' : 'ArrowUp');
  }
  await page.keyboard.press('Tab');
  const final = await shown();
  if (final !== value) throw new Error(`"${label}" shows ${final} instead of ${value}`);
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
  // in the middle of the view, clear of the notices that stay at the top of the content
  await input.evaluate((el) => el.scrollIntoView({ block: 'center' }));
  // a long list shows only what the typed text leaves: the shown value is replaced first
  await input.click(search ? { count: 3 } : {});
  if (search) {
    await input.type(option);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await until(`"${option}" chosen`, () => input.evaluate((el, o) => el.value === o, option));
    return;
  }
  // The list may still be opening (or an earlier one closing) when the option first exists:
  // only an option with a place on screen is clicked, and a click that finds none is retried.
  // A list that has not shown the option for half a second is opened again (a click that
  // arrived while it was open closed it).
  let misses = 0;
  await until(`option "${option}" clicked`, async () => {
    const handle = await page.evaluateHandle(
      (o) =>
        [...document.querySelectorAll('[role="option"]')].find(
          (x) => x.textContent?.trim() === o && x.getClientRects().length > 0,
        ) ?? null,
      option,
    );
    const item = handle.asElement() as ElementHandle<Element> | null;
    if (!item) {
      if (++misses % 10 === 0) await input.click();
      return null;
    }
    return item.click().then(
      () => true,
      () => null,
    );
  });
}

// What the fields with the given labels show, in that order (null for a field not shown).
export function fieldValues(page: Page, labels: string[]): Promise<(string | null)[]> {
  return page.evaluate(
    (ls) =>
      ls.map((l) => {
        const label = [...document.querySelectorAll('label')].find(
          (x) => x.textContent?.trim() === l,
        );
        const field = label?.htmlFor ? document.getElementById(label.htmlFor) : null;
        return field ? (field as HTMLInputElement).value : null;
      }),
    labels,
  );
}

/** The test synth as input and output, notes 48 to 54 every third, notes of half a second. */
export async function chooseThreeNotes(page: Page) {
  await choose(page, 'Audio Input Device', 'Test Synth Loopback (Loopback)');
  await choose(page, 'MIDI Output Device', 'Test Synth');
  await choose(page, 'Highest Note', 'F#3 (54)', true);
  await stepNumber(page, 'Sustain Time (ms)', 500);
}

/** The status badges of the results' rows, lowest note first. */
export const rowBadges = (page: Page): Promise<string[]> =>
  page.$$eval('[data-note] .mantine-Badge-root', (badges) =>
    badges.map((b) => String(b.textContent)),
  );

/**
 * "New Session" as a user who means it: over recorded samples the panel asks first, and the
 * question is answered with its own "New Session"; a session that kept nothing empties at once.
 */
export async function startNewSession(page: Page): Promise<void> {
  await clickButton(page, 'New Session');
  const shown = await until('the question or the emptied panel', () =>
    page.evaluate(() => {
      if (document.querySelector('[role="dialog"]')?.textContent?.includes('Discard the Recorded'))
        return 'question';
      return document.body.innerText.includes('Ready to record') ? 'emptied' : null;
    }),
  );
  if (shown === 'emptied') return;
  await page.evaluate(() =>
    [...document.querySelectorAll<HTMLButtonElement>('[role="dialog"] button')]
      .find((b) => b.textContent?.trim() === 'New Session')
      ?.click(),
  );
  await until('the emptied panel', () =>
    page.evaluate(() => document.body.innerText.includes('Ready to record')),
  );
}
