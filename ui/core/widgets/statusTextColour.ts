// Status text colours (errors, counts in badges) that stay readable on the page's
// surfaces in both colour schemes; Mantine's default shades are too pale on white.
import { useComputedColorScheme } from '@mantine/core';
import { STATUS_TEXT_COLOURS } from '../theme/toolkitTheme';

const LIGHT: Record<string, string> = {
  red: 'var(--mantine-color-red-9)',
  orange: '#A34200',
  blue: 'var(--mantine-color-blue-9)',
};

// The theme works out a readable shade of these for each scheme (`--tm-status-<colour>-text`).
const THEMED = new Set(STATUS_TEXT_COLOURS);

export function useStatusTextColour(color: string): string {
  const dark = useComputedColorScheme('light') === 'dark';
  if (THEMED.has(color)) return `var(--tm-status-${color}-text)`;
  return dark
    ? `var(--mantine-color-${color}-3)`
    : (LIGHT[color] ?? `var(--mantine-color-${color}-9)`);
}

export const useErrorTextColour = () => useStatusTextColour('red');

/** A filled badge colour dark enough for white text; yellow keeps its own (dark-text) shade. */
export function filledBadgeColour(color: string): string {
  if (color === 'yellow') return color;
  return color === 'orange' ? LIGHT.orange : `${color}.9`;
}
