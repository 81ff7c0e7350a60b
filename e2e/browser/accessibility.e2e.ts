// Every route in every theme, light and dark where the theme offers both, checked by
// axe-core in the page: no serious or critical findings, and none of the moderate heading
// rules (one level-one heading per page, no skipped heading levels). Each route is opened once and
// the themes are switched in place, as the settings do, rather than reloading the page
// for every theme.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { settled, switchTheme } from '../support/axe';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { CONTRAST_AUDIT } from '../support/contrastAudit';

const HEADING_RULES = ['page-has-heading-one', 'heading-order'];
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
// Every theme and scheme's findings by route, written out for reading when a route fails.
const report = new Map<string, Record<string, Finding[]>>();
afterAll(async () => {
  await session?.close();
  mkdirSync(OUT, { recursive: true });
  for (const [pair, found] of report)
    writeFileSync(join(OUT, `axe-${pair}.json`), JSON.stringify(found, null, 2));
});

async function serious(): Promise<Finding[]> {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: AXE });
  return page.evaluate(async (headingRules: string[]) => {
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
      .filter(
        (v) => v.impact === 'serious' || v.impact === 'critical' || headingRules.includes(v.id),
      )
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
  }, HEADING_RULES);
}

describe('accessibility of every screen', { timeout: 600_000 }, () => {
  const pairs = THEMES.flatMap(([id, schemes]) => schemes.map((s) => [id, s] as const));
  it.each(ROUTES)('%s has no serious, critical or heading findings in any theme', async (route) => {
    await page.goto(`${session.server.url}/#${route}`, { waitUntil: 'networkidle0' });
    await page.waitForSelector('[data-testid="content"]');
    await new Promise((r) => setTimeout(r, 400)); // what the page loads on opening
    await settled(page);
    const found: Record<string, Finding[]> = {};
    for (const [theme, scheme] of pairs) {
      await switchTheme(page, theme, scheme);
      expect(
        await page.evaluate(() =>
          document.documentElement.getAttribute('data-mantine-color-scheme'),
        ),
        `${theme} in ${scheme} mode`,
      ).toBe(scheme);
      const findings = await serious();
      const contrast = (await page.evaluate(CONTRAST_AUDIT)) as string[];
      if (contrast.length)
        findings.push({
          id: 'control-contrast',
          impact: 'serious',
          help: 'WCAG AA contrast',
          nodes: contrast,
        });
      const pair = `${theme}-${scheme}`;
      if (!report.has(pair)) report.set(pair, {});
      if (findings.length) {
        found[pair] = findings;
        report.get(pair)![route] = findings;
      }
    }
    expect(found).toEqual({});
  });
});
