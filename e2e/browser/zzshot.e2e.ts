import { it } from 'vitest';
import { startBrowser } from '../support/browser';
import { settled, switchTheme } from '../support/axe';
import { bundleForPage } from '../support/bundle';
it('shot', async () => {
  const s = await startBrowser();
  const page = await s.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  if (process.env.DEVICE) {
    const emulator = bundleForPage('ui/testing/device-emulator/browserEntry.ts');
    await page.evaluateOnNewDocument(`${emulator}; TamblewickDeviceEmulator.installDeviceEmulator(window, { model: '${process.env.DEVICE}', serial: 'SHOT', latencyMs: ${process.env.LAT ?? 1} });`);
  }
  await page.goto(`${s.server.url}/#${process.env.ROUTE}`, { waitUntil: 'networkidle0' });
  await new Promise((r) => setTimeout(r, 3000));
  await page.evaluate((v) => { localStorage.setItem('tamblewick_font_scale', v); window.dispatchEvent(new Event('accessibility-settings-changed')); }, process.env.SCALE ?? '1');
  await switchTheme(page, process.env.THEME ?? 'default', (process.env.SCHEME ?? 'light') as 'light');
  await new Promise((r) => setTimeout(r, 800));
  await settled(page);
  if (process.env.CLICK) { await page.evaluate((t) => [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === t)?.click(), process.env.CLICK); await new Promise((r) => setTimeout(r, 400)); }
  if (process.env.EVAL) console.log(await page.evaluate(process.env.EVAL));
  await page.screenshot({ path: process.env.OUT ?? '/tmp/x/shot.png', fullPage: !!process.env.FULL });
  await s.close();
}, 120000);
