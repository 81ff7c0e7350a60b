// The accessibility walk shared by the runs with and without a device: every route in every
// theme (light and dark where the theme offers both), at the normal text size and at Extra
// Large, checked by axe-core in the page (no serious or critical findings, none of the
// heading rules), by the contrast audit of what axe leaves out, and at Extra Large by the
// clipping check (no button label wider or taller than its box); at both sizes nothing of the
// content is cut at its side (a badge ended in "…", a table scrolled sideways). Routes and themes come from
// the UI's own tables, so a new page or theme is walked without a word here; the window is the
// desktop program's own first size. The Stem Splitter needs the real program: the desktop
// suite walks it (`walkScreen`, desktop/stem-splitter.e2e.ts).
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { settled, switchTheme } from './axe';
import { collectPageErrors, startBrowser, type BrowserSession } from './browser';
import { CONTRAST_AUDIT } from './contrastAudit';
import { EXTRA_LARGE_SCALE, cutOffButtonLabels, cutOffContent, setFontScale } from './largeText';
import { THEMES } from '../../ui/core';
import { TOOL_ROUTES, type ToolRouteDeclaration } from '../../ui/core/handoffs/toolRouteTable';

const HEADING_RULES = ['page-has-heading-one', 'heading-order'];
const AXE = join(__dirname, '..', '..', 'ui', 'node_modules', 'axe-core', 'axe.min.js');
const OUT = join(__dirname, '..', 'out');
let axeScript = '';

/** The desktop program's window as it first opens (its minimum size). */
export const PROGRAM_WINDOW = { width: 1200, height: 700 };

/** The tool pages the browser build has (only the desktop program shows the rest). */
const TOOL_PAGES = Object.values(TOOL_ROUTES as Record<string, ToolRouteDeclaration>).filter(
  (route) => route.tool !== 'shell' && !route.desktopOnly,
);
/** Pages the browser build shows only to beta testers: walked with beta-tester mode on. */
const BETA_ONLY = new Set(TOOL_PAGES.filter((route) => route.hidden).map((route) => route.path));

/** The shell's own pages around every tool page, the settings' tabs and a page that does not exist. */
export const BROWSER_ROUTES = [
  '/device-info',
  ...TOOL_PAGES.map((route) => route.path),
  '/settings',
  '/settings?tab=about',
  '/settings?tab=help',
  '/no-such-page',
];

/** Each theme with the schemes it can show (a theme may fix one). */
export const THEME_PAIRS = THEMES.flatMap((theme) => {
  const { id, colorScheme } = theme.metadata;
  const schemes: ('light' | 'dark')[] = colorScheme === 'auto' ? ['light', 'dark'] : [colorScheme];
  return schemes.map((scheme) => [id, scheme] as const);
});

export interface Finding {
  id: string;
  impact: string;
  help: string;
  nodes: string[];
}

// What axe found, and whether anything on the page moved while it looked (a transition or
// animation began, or one was still running at the end: a notice fading in or out).
async function serious(page: Page): Promise<{ findings: Finding[]; moved: boolean }> {
  // evaluated rather than added as a script tag: the program's page forbids inline scripts
  if (!(await page.evaluate(() => 'axe' in window)))
    await page.evaluate((axeScript ||= readFileSync(AXE, 'utf8')));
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
    // A finite animation or colour transition under way (one already running when axe begins
    // may end before axe is done, with no event, and axe read it half-way).
    const colourMoving = () =>
      document
        .getAnimations()
        .some(
          (a) =>
            a.playState === 'running' &&
            a.effect?.getComputedTiming().iterations !== Infinity &&
            (!(a instanceof CSSTransition) || colouring.includes(a.transitionProperty)),
        );
    const movingAtStart = colourMoving();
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
              nodes: { target: string[]; html: string; failureSummary: string }[];
            }[];
          }>;
        };
      }
    ).axe;
    const result = await axe.run(document, { resultTypes: ['violations'] }).finally(() => {
      for (const kind of kinds) document.removeEventListener(kind, onStart, true);
    });
    const running = movingAtStart || colourMoving();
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
            (n) =>
              `${n.target.join(' ')} ${n.html.slice(0, 120)}: ${n.failureSummary.split('\n').slice(1, 2).join('')}`,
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

// Beta-tester mode as the About panel switches it: stored, then announced to the page.
const setBetaTester = (page: Page, on: boolean) =>
  page.evaluate((value) => {
    const key = 'tamblewick_preferences';
    const prefs = JSON.parse(localStorage.getItem(key) ?? '{}') as Record<string, unknown>;
    localStorage.setItem(key, JSON.stringify({ ...prefs, betaTesterMode: value }));
    window.dispatchEvent(new Event('beta-tester-mode-changed'));
  }, on);

/** Every finding of one route: `<theme>-<scheme>[-xl]` to what was found there. */
export async function walkRoute(
  page: Page,
  baseUrl: string,
  route: string,
): Promise<Record<string, Finding[]>> {
  const beta = BETA_ONLY.has(route);
  const open = async () => {
    await page.goto(`${baseUrl}/#${route}`, { waitUntil: 'networkidle0' });
    await page.waitForSelector('[data-testid="content"]');
  };
  await open();
  if (!beta) return walkScreen(page);
  // Shown to beta testers only: switched on in the page, then opened again (it had sent the
  // page on), and it must be the page on screen.
  await setBetaTester(page, true);
  try {
    await open();
    await page.waitForFunction(
      (path) => window.location.hash.split('?')[0] === `#${path}`,
      { timeout: 30_000 },
      route,
    );
    return await walkScreen(page);
  } finally {
    await setBetaTester(page, false);
  }
}

/** Every finding of the screen on show, in every theme and at both text sizes. */
export async function walkScreen(page: Page): Promise<Record<string, Finding[]>> {
  // What the page loads on opening, and what a device job running then draws: while one runs
  // the page takes its state once a second, so a notice can come that much later.
  await new Promise((r) => setTimeout(r, 1200));
  await settled(page);
  const found: Record<string, Finding[]> = {};
  for (const scale of ['1', EXTRA_LARGE_SCALE]) {
    await setFontScale(page, scale);
    // the screen fits the program's first window, the Guide open: nothing cut at its side
    await settled(page);
    const cut = await cutOffContent(page);
    if (cut.length)
      found[`layout${scale === '1' ? '' : '-xl'}`] = [
        { id: 'content-cut', impact: 'serious', help: 'content cut at its side', nodes: cut },
      ];
    for (const [theme, scheme] of THEME_PAIRS) {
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

/**
 * The findings of a walk as the failure names them: each pair, then each finding's rule,
 * impact and summary, and the elements it was found on (with axe's reason for each).
 */
export function findingsText(found: Record<string, Finding[]>): string {
  return Object.entries(found)
    .flatMap(([pair, findings]) => [
      `${pair}:`,
      ...findings.flatMap((f) => [
        `  ${f.id} (${f.impact}): ${f.help}`,
        ...f.nodes.map((node) => `    ${node}`),
      ]),
    ])
    .join('\n');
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
    await page.setViewport(PROGRAM_WINDOW);
    collectPageErrors(page);
    await prepare?.(page, session);
  }, 180_000);
  afterAll(async () => {
    await session?.close();
    writeReport(reportName, report);
  });
  describe(title, { timeout: 600_000 }, () => {
    it.each(BROWSER_ROUTES)('%s has no finding in any theme or at Extra Large', async (route) => {
      const found = await walkRoute(page, session.server.url, route);
      report.set(route, found);
      expect(found, findingsText(found)).toEqual({});
    });
  });
}
