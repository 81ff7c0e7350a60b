// Helpers for browser tests of the file manager page against the emulated device.
import type { Page } from 'puppeteer-core';

export { clickButton, until } from './pageActions';

export interface EmulatorHandle {
  emulator: {
    requests: Array<{ command: number; sub?: number }>;
    fs: {
      sound(slot: number): { data: Uint8Array; metadata: Record<string, unknown> } | undefined;
    };
    addFault(rule: unknown): void;
  };
}

/** What a row's name cell says, without the details line a compact table adds under the name. */
export const cellText = (page: Page, slot: number) =>
  page
    .$eval(`[data-testid="slot-name-${slot}"]`, (el) => {
      const copy = el.cloneNode(true) as HTMLElement;
      copy.querySelector('[data-testid^="slot-details-"]')?.remove();
      return (copy.textContent ?? '').trim();
    })
    .catch(() => '');

/** Switches the table into select mode (its row check boxes) unless it is already in it. */
export const enterSelectMode = (page: Page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('button')]
      .find((b) => (b.textContent ?? '').trim() === 'Select')
      ?.click(),
  );

/** Whether the slot's row is selected. */
export const rowSelected = (page: Page, slot: number) =>
  page
    .$eval(`tr[data-slot="${slot}"]`, (el) => el.getAttribute('data-selected') === 'true')
    .catch(() => false);

/** Clicks the control once it carries the label: row actions are renamed while unavailable. */
export const clickByLabel = async (page: Page, label: string) => {
  await page.waitForSelector(`[aria-label="${label}"]`, { timeout: 15_000 });
  await page.$eval(`[aria-label="${label}"]`, (el) => (el as HTMLElement).click());
};

/** The emulated device's sound in a slot: bytes, name and format, or null. */
export const emulatorSound = (page: Page, slot: number) =>
  page.evaluate((s) => {
    const node = (
      window as never as { __tamblewickDeviceEmulator: EmulatorHandle }
    ).__tamblewickDeviceEmulator.emulator.fs.sound(s);
    return node
      ? {
          data: Array.from(node.data),
          name: node.metadata.name as string,
          format: node.metadata.format as string | undefined,
        }
      : null;
  }, slot);
