import type { MantineThemeOverride } from '@mantine/core';
import type { ThemeDefinition, ThemeMetadata, TokenSet } from '../types';

// Tokens every theme starts from; a theme overrides what makes it itself.
export const BASE_TOKENS: TokenSet = {
  '--tm-group-a': '#4C6EF5',
  '--tm-group-b': '#51CF66',
  '--tm-group-c': '#FF922B',
  '--tm-group-d': '#9775FA',
  '--tm-playhead': '#22C55E',
  '--tm-playhead-scrubber': '#FA5252',
  '--tm-playhead-scrubber-end': '#FD7E14',
  '--tm-accent-active': '#F59E0B',
  '--tm-accent-focus': '#228BE6',
  '--tm-marker-in': '#22C55E',
  '--tm-marker-out': '#EF4444',
  '--tm-marker-loop-start': '#228BE6',
  '--tm-marker-loop-end': '#22B8CF',
  '--tm-marker-playback': '#EAB308',
  '--tm-badge-sample': '#4DABF7',
  '--tm-badge-loop': '#51CF66',
  '--tm-badge-synth': '#9775FA',
  '--tm-success': '#22C55E',
  '--tm-warning': '#EAB308',
  '--tm-error': '#EF4444',
};

export interface ThemeSpec {
  metadata: Omit<ThemeMetadata, 'author'>;
  theme: MantineThemeOverride;
  variables?: TokenSet;
  light?: TokenSet;
  dark?: TokenSet;
}

export function defineTheme(input: ThemeSpec): ThemeDefinition {
  const { metadata } = input;
  return {
    metadata: { ...metadata, author: 'Velloran' },
    theme: input.theme,
    cssVariables: {
      variables: { ...BASE_TOKENS, ...input.variables },
      light: input.light ?? {},
      dark: input.dark ?? {},
    },
    bodyClassName: metadata.id === 'default' ? undefined : `theme-${metadata.id}`,
  };
}

// The tokens a scheme-fixed theme carries in both schemes' sets.
export function schemeTokens(tokens: TokenSet): { light: TokenSet; dark: TokenSet } {
  return { light: tokens, dark: tokens };
}

export const fontStack = {
  mono: (name: string) => `"${name}", ui-monospace, "Cascadia Mono", Consolas, monospace`,
  sans: (name: string) => `"${name}", system-ui, "Segoe UI", Roboto, sans-serif`,
  serif: (name: string) => `"${name}", Georgia, "Times New Roman", serif`,
};
