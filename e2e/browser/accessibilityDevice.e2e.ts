// Every route with an emulated EP-133 connected and a project in the library, in every theme
// and at Extra Large text: the screens a device brings (its status, notes, the viewer's
// source badge, the library's rows) pass the same checks as without one
// (support/accessibilityWalk.ts).
import { describeAccessibilityWalk } from '../support/accessibilityWalk';
import { bundleForPage, REACT_PROD } from '../support/bundle';
import { until } from '../support/pageActions';

describeAccessibilityWalk(
  'accessibility of every screen with a device',
  'axe-device',
  async (page, session) => {
    const emulator = bundleForPage('ui/testing/device-emulator/browserEntry.ts');
    await page.evaluateOnNewDocument(
      `${emulator};
       for (const tour of ['device-info', 'sample-editor', 'project-library', 'project-sets'])
         localStorage.setItem('tour_seen:' + tour, 'true');
       TamblewickDeviceEmulator.installDeviceEmulator(window, {
         model: 'EP-133', serial: 'E2E-A11Y-133', latencyMs: 1,
       });`,
    );
    await page.goto(`${session.server.url}/#/settings`, { waitUntil: 'networkidle0' });
    await page.evaluate(bundleForPage('e2e/browser/fixtures/libraryFixtures.ts', REACT_PROD));
    await page.evaluate(async () => {
      const f = (
        window as never as { LibraryFixtures: { seedLibrary(n: number): Promise<unknown> } }
      ).LibraryFixtures;
      await f.seedLibrary(1);
    });
    await page.goto(`${session.server.url}/#/device-info`, { waitUntil: 'networkidle0' });
    await until(
      'the device connected',
      () =>
        page.evaluate(
          () =>
            document.querySelector('[data-testid="connection-status"]')?.textContent ===
            'Connected',
        ),
      60_000,
    );
  },
);
