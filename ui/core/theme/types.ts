import type { MantineThemeOverride } from '@mantine/core';

export type ThemeScheme = 'auto' | 'light' | 'dark';

export interface ThemeMetadata {
  id: string;
  name: string;
  description: string;
  author: string;
  colorScheme: ThemeScheme;
  swatchColors: [string, string, string, string];
}

export type TokenSet = Record<string, string>;

export interface ThemeDefinition {
  metadata: ThemeMetadata;
  theme: MantineThemeOverride;
  cssVariables: { variables: TokenSet; light: TokenSet; dark: TokenSet };
  bodyClassName?: string;
}
