import type { ElementHandle, Page } from 'puppeteer-core';

// Waiting for and acting on what a page shows, by its visible texts.

/**
 * Asks `probe` every `every` ms (50 unless told) until it answers, at most `timeout / every`
 * times: the bound counts looks, not the clock, so a loaded machine (where each look and each
 * pause take longer) gets longer, never shorter.
 */
export async function until<T>(
  what: string,
  probe: () => Promise<T | null | false | undefined> | T | null | false | undefined,
  timeout = 30_000,
  every = 50,
): Promise<T> {
  for (let looks = Math.ceil(timeout / every); looks > 0; looks--) {
    const value = await probe();
    if (value) return value;
    await new Promise((r) => setTimeout(r, every));
  }
  throw new Error(`timed out waiting for ${what}`);
}

export const bodyText = (page: Page) => page.evaluate(() => document.body.innerText);

export const waitText = (page: Page, text: string) =>
  until(`"${text}"`, async () => (await bodyText(page)).includes(text));

/**
 * Starts watching the page for texts it may show only for a moment (a notice that closes
 * itself, a dialog that closes after its success): a poll that comes late on a busy machine
 * would miss them. Call it before the step that shows them; `waitShown` then finds each one
 * whether or not it is still on the page. Watching for a text again forgets that it was
 * shown before. The watch ends with the document.
 */
export async function watchFor(page: Page, texts: readonly string[]): Promise<void> {
  await page.evaluate((wanted) => {
    const w = window as never as {
      __twWanted?: Set<string>;
      __twShown?: Set<string>;
      __twWatch?: MutationObserver;
    };
    const pending = (w.__twWanted ??= new Set());
    const shown = (w.__twShown ??= new Set());
    for (const text of wanted) {
      shown.delete(text);
      pending.add(text);
    }
    const check = () => {
      const now = document.body?.textContent ?? '';
      for (const text of pending)
        if (now.includes(text)) {
          shown.add(text);
          pending.delete(text);
        }
    };
    if (!w.__twWatch) {
      w.__twWatch = new MutationObserver(check);
      w.__twWatch.observe(document.documentElement, {
        subtree: true,
        childList: true,
        characterData: true,
      });
    }
    check();
  }, texts);
}

/** Waits until the page has shown `text` since `watchFor` began watching for it. */
export const waitShown = (page: Page, text: string, timeout = 60_000) =>
  until(
    `"${text}" shown`,
    () =>
      page.evaluate(
        (t) =>
          !!(window as never as { __twShown?: Set<string> }).__twShown?.has(t) ||
          (document.body?.textContent ?? '').includes(t),
        text,
      ),
    timeout,
  );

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
  await tapWhenStill(page, button.asElement() as ElementHandle<Element>);
}

/**
 * Taps `element` at its centre once it has stopped moving: it is scrolled into view at once,
 * then its box is read on successive animation frames until two agree and the element is the
 * one at that point (no row slid under it, nothing covers it). A tap at a box read while a
 * list was still scrolling or a panel still opening can land beside the element, and on a
 * loaded machine the page can move in the time the tap takes to arrive, so the tap is
 * checked: the element records the click it receives, and a tap that brought it none (it
 * landed elsewhere, or the touch became a long press) is made again at the box read anew.
 */
export async function tapWhenStill(page: Page, element: ElementHandle<Element>): Promise<void> {
  await element.evaluate((e) => {
    const tapped = e as Element & { __twTapped?: boolean; __twTapWatch?: boolean };
    tapped.__twTapped = false;
    if (!tapped.__twTapWatch) {
      tapped.__twTapWatch = true;
      e.addEventListener('click', () => (tapped.__twTapped = true), { capture: true });
    }
  });
  for (let taps = 1; ; taps++) {
    await element.evaluate((e) => e.scrollIntoView({ block: 'nearest', behavior: 'instant' }));
    const box = await until('a still box to tap', () =>
      element.evaluate(
        (e) =>
          new Promise<{ x: number; y: number } | null>((resolve) => {
            const read = () => {
              const r = e.getBoundingClientRect();
              return [r.left, r.top, r.width, r.height];
            };
            const first = read();
            requestAnimationFrame(() =>
              requestAnimationFrame(() => {
                const second = read();
                const x = second[0] + second[2] / 2;
                const y = second[1] + second[3] / 2;
                const hit = document.elementFromPoint(x, y);
                const still = first.every((v, i) => v === second[i]) && second[2] > 0;
                resolve(still && hit && e.contains(hit) ? { x, y } : null);
              }),
            );
          }),
      ),
    );
    await page.touchscreen.tap(box.x, box.y);
    const clicked = await until(
      'the tapped element to receive its click',
      () => element.evaluate((e) => (e as Element & { __twTapped?: boolean }).__twTapped === true),
      5_000,
    ).catch(() => false);
    if (clicked) return;
    if (taps === 5) throw new Error(`${taps} taps at the element brought it no click`);
  }
}

/**
 * Where the user would see `text`: whether the innermost element holding it lies inside the
 * window (`inViewport`) and whether it is the element at its centre and at its first line's
 * start (`uncovered`: no dialog, overlay or other element lies over it). A text shown behind an
 * open dialog is in the window yet covered.
 */
export const shownInView = (page: Page, text: string) =>
  page.evaluate((wanted) => {
    const holders = [...document.querySelectorAll<HTMLElement>('body *')].filter((e) =>
      (e.textContent ?? '').includes(wanted),
    );
    const element = holders.find((e) => !holders.some((o) => o !== e && e.contains(o)));
    if (!element) return { found: false, inViewport: false, uncovered: false };
    const r = element.getBoundingClientRect();
    const inViewport =
      r.width > 0 &&
      r.height > 0 &&
      r.top >= 0 &&
      r.left >= 0 &&
      r.bottom <= window.innerHeight &&
      r.right <= window.innerWidth;
    const points = [
      [r.left + r.width / 2, r.top + r.height / 2],
      [r.left + 2, r.top + 2],
    ];
    const uncovered = points.every(([x, y]) => {
      const hit = document.elementFromPoint(x, y);
      return !!hit && element.contains(hit);
    });
    return { found: true, inViewport, uncovered };
  }, text);

/** Clicks the first enabled element of `selector` whose text is `text`, once it is there. */
export async function clickText(page: Page, selector: string, text: string): Promise<void> {
  await until(`${selector} "${text}"`, () =>
    page.evaluate(
      (s, t) => {
        const hit = [...document.querySelectorAll<HTMLElement>(s)].find(
          (e) => (e.textContent ?? '').trim() === t && !(e as HTMLButtonElement).disabled,
        );
        hit?.click();
        return !!hit;
      },
      selector,
      text,
    ),
  );
}

/**
 * How many requests that change the device (upload starts, deletes, metadata writes) the page's
 * emulated device has been sent: a step that must write nothing leaves it as it was.
 */
export const emulatorWrites = (page: Page) =>
  page.evaluate(
    () =>
      (
        window as never as {
          __tamblewickDeviceEmulator: {
            emulator: { requests: Array<{ command: number; sub?: number; phase?: number }> };
          };
        }
      ).__tamblewickDeviceEmulator.emulator.requests.filter(
        (r) =>
          r.command === 5 &&
          ((r.sub === 2 && r.phase === 0) || r.sub === 6 || (r.sub === 7 && r.phase !== 2)),
      ).length,
  );
