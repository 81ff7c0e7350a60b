// Screen-size and colour helpers shared by the Insights tabs and recap cards.
import { alpha, getThemeColor, useMantineTheme } from '@mantine/core';
import { useMediaQuery } from '@mantine/hooks';

/** True on phone-sized windows, where labels shorten and charts shrink. */
export function usePhoneLayout(): boolean {
  return useMediaQuery('(max-width: 36em)') ?? false;
}

/**
 * Colours by share of the busiest cell: the surface, the primary colour at 15, 35 and 65 %,
 * then the full primary colour. Alpha over the surface instead of color-mix(), which the
 * desktop program's web view does not have.
 */
export function useIntensityColour(): (count: number, max: number) => string {
  const theme = useMantineTheme();
  const primary = getThemeColor(theme.primaryColor, theme);
  return (count, max) => {
    const share = max > 0 ? count / max : 0;
    if (share <= 0) return 'var(--mantine-color-default-hover)';
    if (share <= 0.15) return alpha(primary, 0.15);
    if (share <= 0.35) return alpha(primary, 0.35);
    if (share <= 0.65) return alpha(primary, 0.65);
    return primary;
  };
}

export const percentText = (fraction: number) => `${Math.round(fraction * 100)}%`;
