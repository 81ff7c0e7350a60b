// Starts the built program under a virtual X server with a fresh home and saves a PNG of every
// route in the default theme (light and dark), one more theme and the largest text size, for
// looking over the screens. Usage (from the repository root):
//   e2e/node_modules/.bin/tsx tools/screenshots/routes.ts <output folder> [--only=<variant>,...]
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { settled } from '../../e2e/support/axe';
import { acceptWelcome, launchDesktop, type DesktopSession } from '../../e2e/support/desktop';

type Page = DesktopSession['page'];

// Each route with a text its page (not the sidebar) shows once drawn.
const ROUTES: [string, string][] = [
  ['/device-info', 'Device Info'],
  ['/sample-editor', 'Editor Mode'],
  ['/batch-processor', 'Batch Processor'],
  ['/auto-sampler', 'Auto-Sampler'],
  ['/stem-splitter', 'Stem Splitter'],
  ['/file-manager', 'File Manager'],
  ['/sample-packs', 'Sample Packs'],
  ['/project-viewer', 'Project Viewer'],
  ['/project-library', 'Project Library'],
  ['/project-sets', 'Project Sets'],
  ['/insights', 'Insights'],
  ['/velloran-network', 'Velloran Network'],
  ['/backup-restore', 'Backup'],
  ['/settings', 'Preferences'],
  ['/settings?tab=about', 'About'],
  ['/settings?tab=help', 'Help'],
];

interface Variant {
  name: string;
  theme: string;
  scheme: 'light' | 'dark';
  fontScale: string;
}

const VARIANTS: Variant[] = [
  { name: 'default-light', theme: 'default', scheme: 'light', fontScale: '1' },
  { name: 'default-dark', theme: 'default', scheme: 'dark', fontScale: '1' },
  { name: 'vapor', theme: 'vapor', scheme: 'dark', fontScale: '1' },
  { name: 'extra-large-text', theme: 'default', scheme: 'light', fontScale: '1.5' },
];

async function applyVariant(page: Page, variant: Variant): Promise<void> {
  // No named functions inside: tsx would wrap them in a helper the page does not have.
  await page.evaluate((v) => {
    const pairs: [string, string][] = [
      ['tamblewick_theme', v.theme],
      ['mantine-color-scheme-value', v.scheme],
    ];
    for (const [key, value] of pairs) {
      localStorage.setItem(key, value);
      window.dispatchEvent(
        new StorageEvent('storage', { key, newValue: value, storageArea: localStorage }),
      );
    }
    localStorage.setItem('tamblewick_font_scale', v.fontScale);
    window.dispatchEvent(new Event('accessibility-settings-changed'));
  }, variant);
  await settled(page);
}

type Visit = 'shown' | 'missing' | 'hidden';

async function visit(page: Page, route: string, shown: string): Promise<Visit> {
  await page.evaluate((r) => (window.location.hash = `#${r}`), route);
  // A route this build hides sends the page to the start screen instead of showing its text.
  const path = route.split('?')[0];
  try {
    await page.waitForFunction(
      (t, p) =>
        (document.querySelector<HTMLElement>('[data-testid="content"]')?.innerText ?? '').includes(
          t,
        ) || !window.location.hash.startsWith(`#${p}`),
      { timeout: 15_000 },
      shown,
      path,
    );
  } catch {
    return 'missing';
  }
  if (!(await page.evaluate(() => window.location.hash)).startsWith(`#${path}`)) return 'hidden';
  // Let lazy panels and fades finish, and close a tool's first-visit tour, which would
  // otherwise cover the page in the picture.
  await new Promise((r) => setTimeout(r, 1200));
  for (let tries = 0; tries < 5 && (await page.$('.driver-popover')); tries++) {
    await page.keyboard.press('Escape');
    await new Promise((r) => setTimeout(r, 300));
  }
  await settled(page);
  return 'shown';
}

async function main(): Promise<void> {
  const args = process.argv.slice(2);
  const outArg = args.find((a) => !a.startsWith('--'));
  if (!outArg) {
    console.error('Usage: tsx tools/screenshots/routes.ts <output folder> [--only=a,b]');
    process.exit(2);
  }
  const only = args
    .find((a) => a.startsWith('--only='))
    ?.slice('--only='.length)
    .split(',');
  const out = resolve(outArg);
  mkdirSync(out, { recursive: true });
  const app = await launchDesktop();
  const missing: string[] = [];
  const hidden = new Set<string>();
  let saved = 0;
  try {
    await app.page.waitForSelector('[data-testid="content"]', { timeout: 60_000 });
    await acceptWelcome(app);
    for (const variant of VARIANTS.filter((v) => !only || only.includes(v.name))) {
      await applyVariant(app.page, variant);
      for (const [route, shown] of ROUTES) {
        const file = `${variant.name}${route.replace(/[/?=]+/g, '-')}.png`;
        const result = await visit(app.page, route, shown);
        if (result === 'hidden') {
          hidden.add(route);
          continue;
        }
        if (result === 'missing') missing.push(`${variant.name} ${route}`);
        await app.page.screenshot({ path: join(out, file) });
        saved++;
      }
    }
  } finally {
    await app.stop();
  }
  console.log(`saved ${saved} screenshots in ${out}`);
  if (hidden.size > 0) console.log(`hidden in this build, not shot: ${[...hidden].join(', ')}`);
  if (missing.length > 0) {
    // The picture is kept either way; a route that never showed its text is named here.
    console.error(`routes that did not show their text in time:\n  ${missing.join('\n  ')}`);
    process.exit(1);
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
