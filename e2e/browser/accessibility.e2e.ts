// Every route without a device, in every theme and at Extra Large text: no serious, critical
// or heading findings, nothing the contrast audit refuses and no button label cut off
// (support/accessibilityWalk.ts). Each route is opened once and the themes and text size are
// switched in place, as the settings do.
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ROUTES, walkRoute, writeReport, type Finding } from '../support/accessibilityWalk';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';

let session: BrowserSession;
let page: Page;
const report = new Map<string, Record<string, Finding[]>>();

beforeAll(async () => {
  session = await startBrowser();
  page = await session.newPage();
  collectPageErrors(page);
});
afterAll(async () => {
  await session?.close();
  writeReport('axe', report);
});

describe('accessibility of every screen', { timeout: 600_000 }, () => {
  it.each(ROUTES)('%s has no finding in any theme or at Extra Large', async (route) => {
    const found = await walkRoute(page, session.server.url, route);
    report.set(route, found);
    expect(found).toEqual({});
  });
});
