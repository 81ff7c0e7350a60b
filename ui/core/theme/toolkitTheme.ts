// Assembles the UI toolkit's theme from the active theme, the font scale and the
// colour-vision palette.
import {
  mergeThemeOverrides,
  type CSSVariablesResolver,
  type MantineThemeOverride,
} from '@mantine/core';
import type { AccessibilitySettings } from '../accessibility';
import { getColorblindPalette } from './colorblindPalettes';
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
  return {
    variables: { ...variables, ...overrides },
    light: { ...theme.cssVariables.light, ...overrides, '--mantine-color-dimmed': '#536878' },
    dark: { ...theme.cssVariables.dark, ...overrides },
  };
}

export function cssVariablesResolverFor(
  theme: ThemeDefinition,
  a11y: AccessibilitySettings,
): CSSVariablesResolver {
  const vars = buildThemeVariables(theme, a11y);
  return () => vars;
}
