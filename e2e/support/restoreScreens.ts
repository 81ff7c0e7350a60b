// Backup & Restore in the browser tests: a full backup of numbered sounds, the page opened with
// the emulated device connected, its "Restore Full Device" tab and button.
import type { Page } from 'puppeteer-core';
import { writeFullBackup } from './backupArchive';
import { until } from './pageActions';

/**
 * A full EP-133 backup of `count` sounds named by `name(i)` (i from 1), in slots `firstSlot`
 * on, each `bytes` long; saved as a .pak file of its own.
 */
export function backupOfSounds(
  serial: string,
  count: number,
  options: { name: (i: number) => string; firstSlot?: number; bytes?: number },
): string {
  const { name, firstSlot = 1, bytes = 4000 } = options;
  const members: Record<string, Uint8Array> = {};
  const sounds = [];
  for (let i = 1; i <= count; i++) {
    const slot = firstSlot + i - 1;
    const filename = `${String(slot).padStart(3, '0')} ${name(i)}.pcm`;
    members[`/sounds/${filename}`] = Uint8Array.from({ length: bytes }, (_, k) => (k * i) & 0xff);
    const metadata = { name: name(i), channels: 1, samplerate: 46875 };
    sounds.push({ slot, filename, name: name(i), size: bytes, metadata });
  }
  return writeFullBackup(serial, sounds, members);
}

/** Opens Backup & Restore at `url` and waits until the device is connected (backups offered). */
export async function openBackupRestore(page: Page, url: string): Promise<void> {
  await page.goto(`${url}/#/backup-restore`, { waitUntil: 'networkidle0' });
  await until(
    'device connected',
    () =>
      page.evaluate(() =>
        [...document.querySelectorAll('button')].some(
          (b) => (b.textContent ?? '').trim() === 'Backup Device' && !b.disabled,
        ),
      ),
    60_000,
  );
}

/** Opens the "Restore Full Device" tab. */
export const restoreTab = (page: Page) =>
  page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>('[role="tab"]')]
      .find((t) => (t.textContent ?? '').trim() === 'Restore Full Device')
      ?.click(),
  );

/** Waits for the enabled "Restore Full Device" button (not the tab of that name); clicks it if asked. */
export const restoreButton = (page: Page, click: boolean) =>
  until('the restore button', () =>
    page.evaluate((press) => {
      const button = [
        ...document.querySelectorAll<HTMLButtonElement>('button:not([role="tab"])'),
      ].find((b) => (b.textContent ?? '').trim() === 'Restore Full Device' && !b.disabled);
      if (press) button?.click();
      return !!button;
    }, click),
  );
