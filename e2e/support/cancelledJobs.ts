// Device jobs cancelled part-way, as a user does, for tests of the notices they leave: a page
// script that presses the running job's Cancel itself when the emulated device takes the nth
// request of a kind (so the press lands while that request is on its way), and the steps of
// Backup & Restore's typed-DELETE clearings.
import type { Page } from 'puppeteer-core';
import { clickButton, until } from './pageActions';

/**
 * The page script, run after the emulator's script with its handle in `handle`: from the
 * `nth` upload or delete on (`window.__cancelAt`), once the job's bar shows its Cancel, it
 * presses it; `window.__cancelledAt` says at which request.
 */
export const CANCEL_ON_REQUEST = `
  const seen = { upload: 0, delete: 0 };
  handle.emulator.addFault({
    when: (r) => {
      const kind = r.command === 5 && r.sub === 2 && r.phase === 0 ? 'upload'
        : r.command === 5 && r.sub === 6 ? 'delete' : null;
      const at = window.__cancelAt;
      if (!kind || !at || at.kind !== kind) return false;
      // from the nth on, once the job's bar shows its Cancel (a fast job may be drawn late)
      const cancel = document.querySelector('[aria-label="' + at.button + '"]');
      if (++seen[kind] >= at.nth && cancel) {
        window.__cancelAt = null;
        window.__cancelledAt = seen[kind];
        handle.emulator.latencyMs = 2;
        seen.upload = seen.delete = 0;
        cancel.click();
      }
      return false;
    },
    action: { kind: 'drop' },
    times: Infinity,
  });`;

/**
 * Arms the Cancel; the device answers slowly until it is pressed, so the job's bar is drawn
 * while the job still runs (deletions of small sounds are over before a redraw otherwise).
 */
export const cancelAt = (page: Page, kind: 'upload' | 'delete', nth: number, button: string) =>
  page.evaluate(
    (at) => {
      const w = window as never as {
        __cancelAt: unknown;
        __tamblewickDeviceEmulator: { emulator: { latencyMs: number } };
      };
      w.__cancelAt = at;
      w.__tamblewickDeviceEmulator.emulator.latencyMs = 40;
    },
    { kind, nth, button },
  );

export const cancelledAt = (page: Page) =>
  page.evaluate(() => (window as never as { __cancelledAt: number }).__cancelledAt);

/** The texts of the notices cancelled jobs left on screen now. */
export const cancelledNotices = (page: Page) =>
  page.$$eval('[data-testid="device-job-cancelled"]', (notes) =>
    notes.map((n) => (n as HTMLElement).innerText),
  );

export const jobBarGone = (page: Page) =>
  until('the job bar to go', async () => !(await page.$('[data-testid="device-job-bar"]')), 90_000);

/** Runs one of Device Management's clearings behind its typed DELETE. */
export async function clearing(page: Page, button: string, confirm: string) {
  await clickButton(page, button);
  const field = await page.waitForSelector('::-p-aria(Type DELETE to confirm)');
  await field!.type('DELETE');
  await until(`"${confirm}" in the dialog`, () =>
    page.evaluate((text) => {
      const hit = [...document.querySelectorAll<HTMLButtonElement>('[role="dialog"] button')].find(
        (b) => (b.textContent ?? '').trim() === text && !b.disabled,
      );
      hit?.click();
      return !!hit;
    }, confirm),
  );
}

/**
 * Two clearings cancelled part-way, neither making the other's notice untrue: the projects'
 * at its second upload, the samples' at its third delete. Ends once both notices show.
 */
export async function cancelTwoClearings(page: Page) {
  await cancelAt(page, 'upload', 2, 'Cancel the project clearing');
  await clearing(page, 'Clear All Projects', 'Clear All Projects');
  await until('one notice', async () => (await cancelledNotices(page)).length === 1);
  await jobBarGone(page);
  await cancelAt(page, 'delete', 3, 'Cancel the sample clearing');
  await clearing(page, 'Clear All Samples', 'Clear All Samples');
  await until('two notices', async () => (await cancelledNotices(page)).length === 2);
  await jobBarGone(page);
}
