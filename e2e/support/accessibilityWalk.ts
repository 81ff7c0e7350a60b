// The accessibility walk shared by the runs with and without a device: every route in every
// theme (light and dark where the theme offers both), at the normal text size and at Extra
// Large, checked by axe-core in the page (no serious or critical findings, none of the
// heading rules), by the contrast audit of what axe leaves out, and at Extra Large by the
// clipping check (no button label wider or taller than its box).
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { settled, switchTheme } from './axe';
import { collectPageErrors, startBrowser, type BrowserSession } from './browser';
import { CONTRAST_AUDIT } from './contrastAudit';
import { EXTRA_LARGE_SCALE, cutOffButtonLabels, setFontScale } from './largeText';
import { BROWSER_TOOL_PAGES } from './toolPages';

const HEADING_RULES = ['page-has-heading-one', 'heading-order'];
const AXE = join(__dirname, '..', '..', 'ui', 'node_modules', 'axe-core', 'axe.min.js');
const OUT = join(__dirname, '..', 'out');

// The shell's own pages around every tool page of the browser build.
const ROUTES = [
  '/device-info',
  ...BROWSER_TOOL_PAGES,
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
const PAIRS = THEMES.flatMap(([id, schemes]) => schemes.map((s) => [id, s] as const));

export interface Finding {
  id: string;
  impact: string;
  help: string;
  nodes: string[];
}

// What axe found, and whether anything on the page moved while it looked (a transition or
// animation began, or one was still running at the end: a notice fading in or out).
async function serious(page: Page): Promise<{ findings: Finding[]; moved: boolean }> {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: AXE });
  return page.evaluate(async (headingRules: string[]) => {
    // What changes a colour axe reads: a bar's width moving with a job's progress does not.
    const colouring = ['opacity', 'color', 'background-color', 'filter', 'visibility', 'all'];
    const counts = (event: Event) =>
      !(event instanceof TransitionEvent) || colouring.includes(event.propertyName);
    let started = 0;
    const onStart = (event: Event) => {
      if (counts(event)) started += 1;
    };
    const kinds = ['transitionstart', 'animationstart'] as const;
    for (const kind of kinds) document.addEventListener(kind, onStart, true);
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
    const result = await axe.run(document, { resultTypes: ['violations'] }).finally(() => {
      for (const kind of kinds) document.removeEventListener(kind, onStart, true);
    });
    const running = document
      .getAnimations()
      .some(
        (a) =>
          a.playState === 'running' &&
          a.effect?.getComputedTiming().iterations !== Infinity &&
          (!(a instanceof CSSTransition) || colouring.includes(a.transitionProperty)),
      );
    const findings = result.violations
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
    return { findings, moved: started > 0 || running };
  }, HEADING_RULES);
}

// A screen is judged at rest: when something moved while axe looked, it waits for the page
// to settle and looks again (a few times at most, then reports what the last look found).
async function seriousAtRest(page: Page): Promise<Finding[]> {
  for (let look = 1; ; look += 1) {
    const { findings, moved } = await serious(page);
    if (!moved || look === 3) return findings;
    await settled(page);
  }
}

/** Every finding of one route: `<theme>-<scheme>[-xl]` to what was found there. */
export async function walkRoute(
  page: Page,
  baseUrl: string,
  route: string,
): Promise<Record<string, Finding[]>> {
  await page.goto(`${baseUrl}/#${route}`, { waitUntil: 'networkidle0' });
  await page.waitForSelector('[data-testid="content"]');
  // What the page loads on opening, and what a device job running then draws: while one runs
  // the page takes its state once a second, so a notice can come that much later.
  await new Promise((r) => setTimeout(r, 1200));
  await settled(page);
  const found: Record<string, Finding[]> = {};
  for (const scale of ['1', EXTRA_LARGE_SCALE]) {
    await setFontScale(page, scale);
    for (const [theme, scheme] of PAIRS) {
      await switchTheme(page, theme, scheme);
      const shown = await page.evaluate(() =>
        document.documentElement.getAttribute('data-mantine-color-scheme'),
      );
      const findings = await seriousAtRest(page);
      if (shown !== scheme)
        findings.push({ id: 'scheme', impact: 'serious', help: `showed ${shown}`, nodes: [] });
      const contrast = (await page.evaluate(CONTRAST_AUDIT)) as string[];
      if (contrast.length)
        findings.push({
          id: 'control-contrast',
          impact: 'serious',
          help: 'WCAG AA contrast',
          nodes: contrast,
        });
      if (scale !== '1') {
        const cut = await cutOffButtonLabels(page);
        if (cut.length)
          findings.push({
            id: 'label-clipped',
            impact: 'serious',
            help: 'label cut off',
            nodes: cut,
          });
      }
      if (findings.length) found[`${theme}-${scheme}${scale === '1' ? '' : '-xl'}`] = findings;
    }
  }
  await setFontScale(page, '1');
  return found;
}

/** Writes each theme's findings by route for reading when a route fails. */
function writeReport(name: string, byRoute: Map<string, Record<string, Finding[]>>): void {
  mkdirSync(OUT, { recursive: true });
  const byPair: Record<string, Record<string, Finding[]>> = {};
  for (const [route, found] of byRoute)
    for (const [pair, findings] of Object.entries(found)) (byPair[pair] ??= {})[route] = findings;
  for (const [pair, found] of Object.entries(byPair))
    writeFileSync(join(OUT, `${name}-${pair}.json`), JSON.stringify(found, null, 2));
}

/**
 * Registers the walk of every route as one test each, on one page that `prepare` may set up
 * first (a device, a library); findings are written to `out/<reportName>-<theme>.json`.
 */
export function describeAccessibilityWalk(
  title: string,
  reportName: string,
  prepare?: (page: Page, session: BrowserSession) => Promise<void>,
): void {
  let session: BrowserSession;
  let page: Page;
  const report = new Map<string, Record<string, Finding[]>>();
  beforeAll(async () => {
    session = await startBrowser();
    page = await session.newPage();
    collectPageErrors(page);
    await prepare?.(page, session);
  }, 180_000);
  afterAll(async () => {
    await session?.close();
    writeReport(reportName, report);
  });
  describe(title, { timeout: 600_000 }, () => {
    it.each(ROUTES)('%s has no finding in any theme or at Extra Large', async (route) => {
      const found = await walkRoute(page, session.server.url, route);
      report.set(route, found);
      expect(found).toEqual({});
    });
  });
}
