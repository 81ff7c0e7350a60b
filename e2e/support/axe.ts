import { EXTRA_LARGE_SCALE } from './largeText';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { resolve } from 'node:path';
import type { Page } from 'puppeteer-core';
import { repoRoot } from './paths';

// axe-core run inside a page: the serious and critical findings, one line each; with
// `headings`, also the moderate heading rules (one level-one heading, no skipped levels);
// with `within`, only the elements the selector matches (a notice, a dialog) and their insides.

let axeScript = '';

const HEADING_RULES = ['page-has-heading-one', 'heading-order'];

export async function seriousAxeFindings(
  page: Page,
  options: { headings?: boolean; within?: string } = {},
): Promise<string[]> {
  if (!axeScript) {
    const require = createRequire(resolve(repoRoot, 'ui', 'package.json'));
    axeScript = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
  }
  // Evaluated rather than added as a script tag: the program's page forbids inline scripts.
  await page.evaluate(axeScript);
  return page.evaluate(
    async (headingRules: string[], within: string | null) => {
      const axe = (
        window as never as {
          axe: {
            run(context?: { include: string[][] }): Promise<{
              violations: Array<{ id: string; impact: string; nodes: Array<{ target: string[] }> }>;
            }>;
          };
        }
      ).axe;
      const result = await axe.run(within ? { include: [[within]] } : undefined);
      return result.violations
        .filter(
          (v) => v.impact === 'serious' || v.impact === 'critical' || headingRules.includes(v.id),
        )
        .map(
          (v) =>
            `${v.id}: ${v.nodes
              .map((n) => n.target.join(' '))
              .slice(0, 5)
              .join(', ')}`,
        );
    },
    options.headings ? HEADING_RULES : [],
    options.within ?? null,
  );
}

// Switches the app's theme (and, given one, its colour scheme) while it runs, as another
// window changing the setting would, and returns once the new colours are painted and
// every colour transition has finished (a contrast measured mid-transition mixes the two
// themes).
export async function switchTheme(
  page: Page,
  theme: string,
  scheme?: 'light' | 'dark',
): Promise<void> {
  await page.evaluate(
    (id, mode) => {
      const store = (key: string, value: string) => {
        localStorage.setItem(key, value);
        window.dispatchEvent(
          new StorageEvent('storage', { key, newValue: value, storageArea: localStorage }),
        );
      };
      store('tamblewick_theme', id);
      if (mode) store('mantine-color-scheme-value', mode);
    },
    theme,
    scheme ?? '',
  );
  await settled(page);
}

// Resolves once the page has painted twice and every finite animation (a page fading in, a
// colour transition) has finished. Spinners and striped bars run for ever and are left out.
export async function settled(page: Page): Promise<void> {
  await page.evaluate(async () => {
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const finite = document
      .getAnimations()
      .filter((a) => a.effect?.getComputedTiming().iterations !== Infinity);
    await Promise.all(finite.map((a) => a.finished.catch(() => undefined)));
  });
}

/**
 * The serious findings of the page as it stands, in the default theme's light and dark schemes,
 * at normal and at Extra Large text (`<scheme> <scale>: <finding>`); the text scale is set back
 * to normal afterwards.
 */
export async function axeEverywhere(page: Page): Promise<string[]> {
  const setScale = (scale: string) =>
    page.evaluate((value) => {
      localStorage.setItem('tamblewick_font_scale', value);
      window.dispatchEvent(new Event('accessibility-settings-changed'));
    }, scale);
  const found: string[] = [];
  for (const scale of ['1', EXTRA_LARGE_SCALE]) {
    await setScale(scale);
    for (const scheme of ['light', 'dark'] as const) {
      await switchTheme(page, 'default', scheme);
      for (const finding of await seriousAxeFindings(page))
        found.push(`${scheme} ${scale}: ${finding}`);
    }
  }
  await setScale('1');
  return found;
}
