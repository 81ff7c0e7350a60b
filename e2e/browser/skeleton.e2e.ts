import { afterAll, beforeAll, expect, it } from 'vitest';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';

let session: BrowserSession;
beforeAll(async () => {
  session = await startBrowser();
});
afterAll(async () => {
  await session?.close();
});

it('renders the UI with the fake host outside the desktop program', async () => {
  const page = await session.newPage();
  const errors = collectPageErrors(page);
  await page.goto(`${session.server.url}/`, { waitUntil: 'networkidle0' });
  await page.waitForFunction(() => document.body.innerText.includes('Tamblewick'));
  const hasBridge = await page.evaluate(() => '__TAMBLEWICK_HOST__' in window);
  expect(hasBridge).toBe(false);
  expect(errors).toEqual([]);
});
