// Assembles the UI toolkit's theme from the active theme, the font scale and the
// colour-vision palette.
import {
  mergeThemeOverrides,
  type CSSVariablesResolver,
  type MantineThemeOverride,
} from '@mantine/core';
import type { AccessibilitySettings } from '../accessibility';
import { getColorblindPalette } from './colorblindPalettes';
import { contrastRatio, controlBoundary, parseHex } from './contrast';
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
  Badge: { styles: { root: { fontWeight: 500 } } },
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
      // Warning text readable on light surfaces (the toolkit's orange is too pale).
      '--tm-warning-text': '#A34200',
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
      '--tm-warning-text': '#FFA94D',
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
  const grounds = [
    tokens['--mantine-color-body'] ?? body,
    tokens['--tm-bg-surface'],
    tokens['--tm-bg-elevated'],
    ...surfaces,
  ].filter((c): c is string => !!c);
  return controlBoundary(border, tokens['--tm-text-primary'] ?? text, grounds, min);
}

export function cssVariablesResolverFor(
  theme: ThemeDefinition,
  a11y: AccessibilitySettings,
): CSSVariablesResolver {
  const vars = buildThemeVariables(theme, a11y);
  return () => vars;
}
