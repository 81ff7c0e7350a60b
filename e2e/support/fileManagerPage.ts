// Helpers for browser tests of the file manager page against the emulated device.
import type { Page } from 'puppeteer-core';

export interface EmulatorHandle {
  emulator: {
    requests: Array<{ command: number; sub?: number }>;
    fs: {
      sound(slot: number): { data: Uint8Array; metadata: Record<string, unknown> } | undefined;
    };
    addFault(rule: unknown): void;
  };
}

/** Polls until the probe answers something truthy. */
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

export const cellText = (page: Page, slot: number) =>
  page
    .$eval(`[data-testid="slot-name-${slot}"]`, (el) => (el.textContent ?? '').trim())
    .catch(() => '');

export const clickByLabel = (page: Page, label: string) =>
  page.$eval(`[aria-label="${label}"]`, (el) => (el as HTMLElement).click());

/** Clicks the enabled button whose text is exactly `text`, waiting for it to appear. */
export async function clickButton(page: Page, text: string) {
  await until(`button "${text}"`, () =>
    page.evaluate((t) => {
      const button = [...document.querySelectorAll('button')].find(
        (b) => (b.textContent ?? '').trim() === t && !b.disabled,
      );
      button?.click();
      return !!button;
    }, text),
  );
}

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
