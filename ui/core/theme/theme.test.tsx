import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { ThemeContextProvider, useTheme } from './ThemeContext';
import { THEMES, getThemeById } from './themes';
import { STATUS_TEXT_COLOURS, buildThemeVariables } from './toolkitTheme';
import { contrastRatio, controlBoundary, parseHex, readableTone } from './contrast';

function Probe() {
  const { activeTheme, setThemeId } = useTheme();
  return (
    <button
      type="button"
      onClick={() => setThemeId(activeTheme.metadata.id === 'vapor' ? 'default' : 'vapor')}
    >
      {activeTheme.metadata.name}
    </button>
  );
}

const mount = () =>
  render(
    <ThemeContextProvider storageKey="tamblewick_theme">
      <Probe />
    </ThemeContextProvider>,
  );

afterEach(cleanup);

beforeEach(() => {
  localStorage.clear();
  document.body.className = 'theme-phosphor other';
});

describe('theme selection', () => {
  it('shows Default for an unknown stored id, switches the body class and stores the choice', () => {
    localStorage.setItem('tamblewick_theme', 'no-such-theme');
    mount();
    expect(screen.getByRole('button').textContent).toBe('Default');
    expect(document.body.className).toBe('other');
    act(() => screen.getByRole('button').click());
    expect(localStorage.getItem('tamblewick_theme')).toBe('vapor');
    expect(document.body.className).toBe('other theme-vapor');
    act(() => screen.getByRole('button').click());
    expect(document.body.className).toBe('other');
  });

  it('follows a change made in another window', () => {
    mount();
    act(() => {
      window.dispatchEvent(
        new StorageEvent('storage', { key: 'tamblewick_theme', newValue: 'oxide' }),
      );
    });
    expect(screen.getByRole('button').textContent).toBe('Oxide');
  });

  it('fails outside its provider', () => {
    expect(() => render(<Probe />)).toThrow('useTheme must be used within ThemeContextProvider');
  });
});

describe('theme table', () => {
  it('has the nine themes in order, each with its body class and ten-shade palettes', () => {
    expect(THEMES.map((t) => t.metadata.id)).toEqual([
      'default',
      'phosphor',
      'tape-hiss',
      'neon-rack',
      'studio-daylight',
      'mono',
      'oxide',
      'vapor',
      'parchment',
    ]);
    for (const t of THEMES) {
      expect(t.bodyClassName).toBe(
        t.metadata.id === 'default' ? undefined : `theme-${t.metadata.id}`,
      );
      for (const shades of Object.values(t.theme.colors ?? {})) expect(shades).toHaveLength(10);
      expect(t.theme.colors?.[t.theme.primaryColor ?? 'cyan']).toBeDefined();
    }
    expect(getThemeById('nope', 'mono').metadata.id).toBe('mono');
    expect(getThemeById('nope', 'also-nope').metadata.id).toBe('default');
  });

  it('applies the colour-vision palette: primaries only for the default theme, status colours for every theme', () => {
    const a11y = { colorblindMode: 'deuteranopia' as const, fontScale: 1.25 };
    const def = buildThemeVariables(getThemeById('default'), a11y);
    expect(def.variables['--tm-primary']).toBe('#ea580c');
    expect(def.variables['--tm-error']).toBe('#dc2626');
    expect(def.variables['--tm-font-scale']).toBe('1.25');
    const vapor = buildThemeVariables(getThemeById('vapor'), a11y);
    expect(vapor.variables['--tm-primary']).toBe('#E84393');
    expect(vapor.dark['--tm-error']).toBe('#dc2626');
    const plain = buildThemeVariables(getThemeById('default'), {
      colorblindMode: 'default',
      fontScale: 1,
    });
    expect(plain.variables['--tm-primary']).toBe('#0e7490');
    expect(plain.light['--mantine-color-dimmed']).toBe('#536878');
  });
});

describe('control boundaries', () => {
  const a11y = { fontScale: 1, colorblindMode: 'default' } as Parameters<
    typeof buildThemeVariables
  >[1];
  it.each(
    THEMES.flatMap((t) => (['light', 'dark'] as const).map((s) => [t.metadata.id, s] as const)),
  )('%s in %s mode outlines controls at 3:1 against every surface', (id, scheme) => {
    const vars = buildThemeVariables(getThemeById(id), a11y)[scheme];
    const edge = parseHex(vars['--tm-control-border'])!;
    for (const ground of [
      vars['--mantine-color-body'],
      vars['--tm-bg-surface'],
      vars['--tm-bg-elevated'],
    ]) {
      if (ground && parseHex(ground))
        expect(contrastRatio(edge, parseHex(ground)!)).toBeGreaterThanOrEqual(3);
    }
  });

  it('keeps a border that is already strong enough, and otherwise leans towards the text', () => {
    expect(controlBoundary('#767676', '#000000', ['#FFFFFF'])).toBe('#767676');
    const made = controlBoundary('#CED4DA', '#000000', ['#FFFFFF']);
    expect(contrastRatio(parseHex(made)!, [255, 255, 255])).toBeGreaterThanOrEqual(3.1);
    // No stronger than it must be: a step back towards the background falls short.
    expect(contrastRatio(parseHex(made)!, [255, 255, 255])).toBeLessThan(3.6);
    expect(contrastRatio([0, 0, 0], [255, 255, 255])).toBeCloseTo(21, 5);
  });
});

describe('status texts and links', () => {
  const a11y = { fontScale: 1, colorblindMode: 'default' } as Parameters<
    typeof buildThemeVariables
  >[1];
  it.each(
    THEMES.flatMap((t) => (['light', 'dark'] as const).map((s) => [t.metadata.id, s] as const)),
  )(
    '%s in %s mode writes every status colour and its links at 4.5:1 on every surface',
    (id, scheme) => {
      const vars = buildThemeVariables(getThemeById(id), a11y)[scheme];
      const grounds = [
        vars['--mantine-color-body'],
        vars['--tm-bg-surface'],
        vars['--tm-bg-elevated'],
      ]
        .filter((g) => g && parseHex(g))
        .map((g) => parseHex(g)!);
      const texts = [
        ...STATUS_TEXT_COLOURS.map((c) => vars[`--tm-status-${c}-text`]),
        vars['--tm-warning-text'],
        vars['--mantine-color-anchor'],
      ];
      for (const text of texts) {
        expect(parseHex(text), text).not.toBeNull();
        for (const ground of grounds)
          expect(contrastRatio(parseHex(text)!, ground), text).toBeGreaterThanOrEqual(4.5);
      }
    },
  );

  it('keeps a tone that already reads, otherwise leans towards the text only as far as it must', () => {
    expect(readableTone('#A34200', '#000000', ['#FFFFFF'])).toBe('#A34200');
    const made = readableTone('#40C057', '#000000', ['#FFFFFF', '#F5F0E8']);
    const ratios = ['#FFFFFF', '#F5F0E8'].map((g) => contrastRatio(parseHex(made)!, parseHex(g)!));
    expect(Math.min(...ratios)).toBeGreaterThanOrEqual(4.6);
    expect(Math.min(...ratios)).toBeLessThan(5.2);
    // still a green, not the black it leaned towards
    const [r, g, b] = parseHex(made)!;
    expect(g).toBeGreaterThan(r + 20);
    expect(g).toBeGreaterThan(b + 20);
  });
});
