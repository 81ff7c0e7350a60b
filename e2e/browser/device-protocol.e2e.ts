import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { bundleForPage } from '../support/bundle';

// The real client code in a real browser, talking to the emulated device through the
// page's Web MIDI.
describe('device protocol in the browser', () => {
  let session: BrowserSession;
  let emulator: string;
  let probe: string;
  beforeAll(async () => {
    session = await startBrowser();
    emulator = bundleForPage('ui/testing/device-emulator/browserEntry.ts');
    // The client's modules read build settings from import.meta.env, which a plain page
    // script has not got: an empty set, as a build without settings has.
    probe = bundleForPage('e2e/browser/fixtures/deviceProbe.ts', [
      '--define:import.meta.env={}',
      '--log-level=error',
    ]);
  });
  afterAll(async () => {
    await session?.close();
  });

  it.each([
    ['EP-133', 'TE032AS001'],
    ['EP-1320', 'TE032AS005'],
    ['EP-40', 'TE032AS006'],
  ])('identifies an %s and lists its sounds', async (model, sku) => {
    const page = await session.newPage();
    const errors = collectPageErrors(page);
    await page.evaluateOnNewDocument(
      `${emulator};TamblewickDeviceEmulator.installDeviceEmulator(window, { model: ${JSON.stringify(model)} });${probe}`,
    );
    await page.goto(`${session.server.url}/`, { waitUntil: 'domcontentloaded' });
    const result = await page.evaluate(() =>
      (
        globalThis as unknown as { probeDevice(): Promise<{ sku: string; sounds: string[] }> }
      ).probeDevice(),
    );
    expect(result.sku).toBe(sku);
    expect(result.sounds.length).toBeGreaterThan(0);
    expect(result.sounds.every((name) => /^\d{3}\.pcm$/.test(name))).toBe(true);
    expect(errors).toEqual([]);
    await page.close();
  });
});
