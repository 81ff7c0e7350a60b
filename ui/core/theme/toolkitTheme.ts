// Assembles the UI toolkit's theme from the active theme, the font scale and the
// colour-vision palette.
import {
  DEFAULT_THEME,
  mergeThemeOverrides,
  type CSSVariablesResolver,
  type MantineThemeOverride,
} from '@mantine/core';
import type { AccessibilitySettings } from '../settings/accessibility';
import { getColorblindPalette } from './colorblindPalettes';
import { contrastRatio, controlBoundary, parseHex, readableTone } from './contrast';
import type { ThemeDefinition, TokenSet } from './types';

// Used for every component a theme leaves alone.
export const DEFAULT_COMPONENTS: MantineThemeOverride['components'] = {
  Checkbox: { styles: { input: { cursor: 'pointer' }, label: { cursor: 'pointer' } } },
  TextInput: { styles: { label: { marginTop: '0.5rem' } } },
  Select: { styles: { label: { marginTop: '0.5rem' } } },
  Loader: { defaultProps: { size: 'xl', type: 'oval' } },
  Space: { defaultProps: { h: 'sm' } },
  Anchor: { defaultProps: { target: '_blank' } },
  CopyButton: { defaultProps: { timeout: 1100 } },
  // a badge keeps its width in a row or a cell that runs short of room: its words are never
  // cut to "…" (the toolkit lets a badge shrink to what its box leaves it)
  Badge: { styles: { root: { fontWeight: 500, flexShrink: 0, minWidth: 'max-content' } } },
  Paper: { defaultProps: { shadow: 'xs' } },
  Tooltip: { defaultProps: { transitionProps: { duration: 150 } } },
  Slider: { styles: { markLabel: { color: 'var(--mantine-color-dimmed)' } } },
  // The hidden focus placeholder at the top of an open menu is a focusable element inside
  // role="menu" that is not a menu item (an accessibility fault); without it the open menu
  // itself takes the focus and the arrow keys still move into its items.
  Menu: { defaultProps: { withInitialFocusPlaceholder: false } },
  // The toolkit's dimmed grey is too faint to read on a notification's white background.
  // Its close button is an icon only: it needs a name for screen readers.
  Notification: {
    styles: { description: { color: 'var(--mantine-color-text)' } },
    defaultProps: { closeButtonProps: { 'aria-label': 'Close notification' } },
  },
  // Likewise every dialog's close button (one that names itself keeps its own name).
  Modal: { defaultProps: { closeButtonProps: { 'aria-label': 'Close' } } },
};

const rem = (n: number) => `${n}rem`;

export function buildToolkitTheme(
  theme: ThemeDefinition,
  a11y: AccessibilitySettings,
): MantineThemeOverride {
  const s = a11y.fontScale;
  const colors = { ...theme.theme.colors };
  if (theme.metadata.id === 'default')
    colors.cyan = getColorblindPalette(a11y.colorblindMode).primaryScale;
  const themeComponents = theme.theme.components ?? {};
  const components = { ...DEFAULT_COMPONENTS };
  for (const [name, value] of Object.entries(themeComponents)) components[name] = value;
  return mergeThemeOverrides(
    {
      // Text on a filled colour is dark or light by the colour's brightness, so a bright
      // accent never carries white text.
      autoContrast: true,
      fontSizes: {
        xs: rem(0.75 * s),
        sm: rem(0.875 * s),
        md: rem(1 * s),
        lg: rem(1.125 * s),
        xl: rem(1.25 * s),
      },
      headings: {
        sizes: {
          h1: { fontSize: rem(2.125 * s) },
          h2: { fontSize: rem(1.625 * s) },
          h3: { fontSize: rem(1.375 * s) },
          h4: { fontSize: rem(1.125 * s) },
          h5: { fontSize: rem(1 * s) },
          h6: { fontSize: rem(0.875 * s) },
        },
      },
    },
    { ...theme.theme, colors, components },
  );
}

export function buildThemeVariables(
  theme: ThemeDefinition,
  a11y: AccessibilitySettings,
): {
  variables: TokenSet;
  light: TokenSet;
  dark: TokenSet;
} {
  const palette = getColorblindPalette(a11y.colorblindMode);
  const variables: TokenSet = {
    ...theme.cssVariables.variables,
    '--tm-font-scale': String(a11y.fontScale),
  };
  const overrides: TokenSet = {};
  if (a11y.colorblindMode !== 'default') {
    if (theme.metadata.id === 'default') {
      overrides['--tm-primary'] = palette.primary;
      overrides['--tm-primary-light'] = palette.primaryLight;
      overrides['--tm-primary-dark'] = palette.primaryDark;
    }
    overrides['--tm-success'] = palette.success;
    overrides['--tm-warning'] = palette.warning;
    overrides['--tm-error'] = palette.error;
    overrides['--tm-info'] = palette.info;
  }
  const light: TokenSet = {
    ...theme.cssVariables.light,
    ...overrides,
    '--mantine-color-dimmed': '#536878',
  };
  const dark: TokenSet = { ...theme.cssVariables.dark, ...overrides };
  const darkShades = theme.theme.colors?.dark;
  const darkBody = darkShades?.[7] ?? '#242424';
  const darkText = darkShades?.[0] ?? '#C9C9C9';
  // Cards and default buttons are painted in the darker shades.
  const darkSurfaces = [darkShades?.[6] ?? '#2E2E2E', darkShades?.[5] ?? '#3B3B3B'];
  return {
    variables: { ...variables, ...overrides },
    light: {
      ...light,
      ...onPrimary(theme, 'light'),
      ...statusTexts(theme, a11y, 'light', light, '#FFFFFF', '#000000', ['#FFFFFF', '#F8F9FA']),
      '--tm-control-border': boundaryFor(
        light,
        '#FFFFFF',
        '#000000',
        light['--mantine-color-default-border'] ?? '#CED4DA',
        ['#F8F9FA'],
      ),
    },
    dark: {
      ...dark,
      ...onPrimary(theme, 'dark'),
      ...statusTexts(theme, a11y, 'dark', dark, darkBody, darkText, darkSurfaces),
      '--tm-control-border': boundaryFor(
        dark,
        darkBody,
        darkText,
        dark['--mantine-color-default-border'] ?? darkShades?.[4] ?? '#424242',
        darkSurfaces,
      ),
      // Secondary text stays readable (4.5:1) on every dark surface.
      '--mantine-color-dimmed': boundaryFor(
        dark,
        darkBody,
        darkText,
        dark['--mantine-color-dimmed'] ?? darkShades?.[2] ?? '#828282',
        darkSurfaces,
        4.6,
      ),
    },
  };
}

/** The colours status texts are written in (see `useStatusTextColour`). */
export const STATUS_TEXT_COLOURS = ['red', 'orange', 'yellow', 'green', 'teal', 'blue', 'violet'];

// Status texts (an error, "Connected", a warning) in each status colour, readable at 4.5:1 on
// the body and every surface the scheme paints: the toolkit's deep shade in light schemes
// (orange keeps its burnt tone) and pale shade in dark ones, made stronger only where a
// theme's tinted surfaces need it. `--tm-warning-text` is the orange one. Links (the
// toolkit's anchor colour, a mid shade of the primary colour in dark schemes) likewise.
function statusTexts(
  theme: ThemeDefinition,
  a11y: AccessibilitySettings,
  scheme: 'light' | 'dark',
  tokens: TokenSet,
  body: string,
  text: string,
  surfaces: string[],
): TokenSet {
  const grounds = groundsOf(tokens, body, surfaces);
  const ink = tokens['--tm-text-primary'] ?? text;
  const out: TokenSet = {};
  for (const colour of STATUS_TEXT_COLOURS) {
    const shades = theme.theme.colors?.[colour] ?? DEFAULT_THEME.colors[colour];
    const base = scheme === 'dark' ? shades[3] : colour === 'orange' ? '#A34200' : shades[9];
    out[`--tm-status-${colour}-text`] = readableTone(base, ink, grounds);
  }
  out['--tm-warning-text'] = out['--tm-status-orange-text'];
  const t = theme.theme;
  const primary =
    theme.metadata.id === 'default'
      ? getColorblindPalette(a11y.colorblindMode).primaryScale
      : (t.colors?.[t.primaryColor ?? 'blue'] ?? DEFAULT_THEME.colors[t.primaryColor ?? 'blue']);
  const lightShade = typeof t.primaryShade === 'object' ? t.primaryShade.light : t.primaryShade;
  const anchor =
    tokens['--mantine-color-anchor'] ?? primary?.[scheme === 'dark' ? 4 : (lightShade ?? 6)];
  if (anchor && parseHex(anchor))
    out['--mantine-color-anchor'] = readableTone(anchor, ink, grounds);
  return out;
}

// Text on the primary colour: black or white, whichever reads better on that scheme's
// filled shade (a bright accent gets dark text).
function onPrimary(theme: ThemeDefinition, scheme: 'light' | 'dark'): TokenSet {
  const t = theme.theme;
  const shade = typeof t.primaryShade === 'object' ? t.primaryShade[scheme] : (t.primaryShade ?? 6);
  const fill = parseHex(t.colors?.[t.primaryColor ?? '']?.[shade ?? 6] ?? '');
  if (!fill) return {};
  const white = contrastRatio(fill, [255, 255, 255]);
  const black = contrastRatio(fill, [0, 0, 0]);
  return { '--mantine-primary-color-contrast': white >= black ? '#FFFFFF' : '#000000' };
}

// The boundary of fields and outlined controls for one scheme, measured against the
// body and every surface the theme paints.
function boundaryFor(
  tokens: TokenSet,
  body: string,
  text: string,
  border: string,
  surfaces: string[],
  min = 3.1,
): string {
  const grounds = groundsOf(tokens, body, surfaces);
  return controlBoundary(border, tokens['--tm-text-primary'] ?? text, grounds, min);
}

// The body and every surface a scheme paints, which its texts and boundaries are measured on.
function groundsOf(tokens: TokenSet, body: string, surfaces: string[]): string[] {
  return [
    tokens['--mantine-color-body'] ?? body,
    tokens['--tm-bg-surface'],
    tokens['--tm-bg-elevated'],
    ...surfaces,
  ].filter((c): c is string => !!c);
}

export function cssVariablesResolverFor(
  theme: ThemeDefinition,
  a11y: AccessibilitySettings,
): CSSVariablesResolver {
  const vars = buildThemeVariables(theme, a11y);
  return () => vars;
}
