// Every route in every theme, light and dark where the theme offers both, checked by
// axe-core in the page: no serious or critical findings.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { CONTRAST_AUDIT } from '../support/contrastAudit';

const OUT = join(__dirname, '..', 'out');
const AXE = join(__dirname, '..', '..', 'ui', 'node_modules', 'axe-core', 'axe.min.js');

const ROUTES = [
  '/device-info',
  '/sample-editor',
  '/batch-processor',
  '/auto-sampler',
  '/file-manager',
  '/sample-packs',
  '/project-viewer',
  '/project-library',
  '/project-sets',
  '/insights',
  '/backup-restore',
  '/settings',
  '/settings?tab=about',
  '/settings?tab=help',
  '/no-such-page',
];

// Each theme with the schemes it can show (a theme may fix one).
const THEMES: [string, ('light' | 'dark')[]][] = [
  ['default', ['light', 'dark']],
  ['mono', ['light', 'dark']],
  ['neon-rack', ['dark']],
  ['oxide', ['dark']],
  ['parchment', ['light']],
  ['phosphor', ['dark']],
  ['studio-daylight', ['light']],
  ['tape-hiss', ['light']],
  ['vapor', ['dark']],
];

interface Finding {
  id: string;
  impact: string;
  help: string;
  nodes: string[];
}

let session: BrowserSession;
let page: Page;

beforeAll(async () => {
  session = await startBrowser();
  page = await session.newPage();
  collectPageErrors(page);
});
afterAll(async () => {
  await session?.close();
});

async function serious(): Promise<Finding[]> {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: AXE });
  return page.evaluate(async () => {
    const axe = (
      window as unknown as {
        axe: {
          run(
            c: unknown,
            o: unknown,
          ): Promise<{
            violations: {
              id: string;
              impact: string;
              help: string;
              nodes: { target: string[]; failureSummary: string }[];
            }[];
          }>;
        };
      }
    ).axe;
    const result = await axe.run(document, { resultTypes: ['violations'] });
    return result.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => ({
        id: v.id,
        impact: v.impact,
        help: v.help,
        nodes: v.nodes
          .slice(0, 4)
          .map(
            (n) => `${n.target.join(' ')}: ${n.failureSummary.split('\n').slice(1, 2).join('')}`,
          ),
      }));
  });
}

describe('accessibility of every screen', { timeout: 600_000 }, () => {
  const cases = THEMES.flatMap(([id, schemes]) => schemes.map((s) => [id, s] as const));
  it.each(cases)('%s in %s mode has no serious or critical findings', async (theme, scheme) => {
    await page.goto(`${session.server.url}/#/device-info`, { waitUntil: 'networkidle0' });
    await page.evaluate(
      (t, s) => {
        localStorage.setItem('tamblewick_theme', t);
        localStorage.setItem('mantine-color-scheme-value', s);
      },
      theme,
      scheme,
    );
    await page.reload({ waitUntil: 'networkidle0' });
    expect(
      await page.evaluate(() => document.documentElement.getAttribute('data-mantine-color-scheme')),
    ).toBe(scheme);
    const found: Record<string, Finding[]> = {};
    for (const route of ROUTES) {
      await page.goto(`${session.server.url}/#${route}`, { waitUntil: 'networkidle0' });
      await page.waitForSelector('[data-testid="content"]');
      await new Promise((r) => setTimeout(r, 400)); // the page fades in
      const findings = await serious();
      const contrast = (await page.evaluate(CONTRAST_AUDIT)) as string[];
      if (contrast.length)
        findings.push({
          id: 'control-contrast',
          impact: 'serious',
          help: 'WCAG AA contrast',
          nodes: contrast,
        });
      if (findings.length) found[route] = findings;
    }
    // The full findings, for reading when this fails.
    mkdirSync(OUT, { recursive: true });
    writeFileSync(join(OUT, `axe-${theme}-${scheme}.json`), JSON.stringify(found, null, 2));
    expect(found).toEqual({});
  });
});
