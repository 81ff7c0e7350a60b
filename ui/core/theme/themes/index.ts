import type { ThemeDefinition } from '../types';
import { defaultTheme } from './default';
import { monoTheme } from './mono';
import { neonRackTheme } from './neonRack';
import { oxideTheme } from './oxide';
import { parchmentTheme } from './parchment';
import { phosphorTheme } from './phosphor';
import { studioDaylightTheme } from './studioDaylight';
import { tapeHissTheme } from './tapeHiss';
import { vaporTheme } from './vapor';

export const DEFAULT_THEME_ID = 'default';

export const THEMES: readonly ThemeDefinition[] = [
  defaultTheme,
  phosphorTheme,
  tapeHissTheme,
  neonRackTheme,
  studioDaylightTheme,
  monoTheme,
  oxideTheme,
  vaporTheme,
  parchmentTheme,
];

export function getThemeById(
  id: string | null | undefined,
  fallbackId = DEFAULT_THEME_ID,
): ThemeDefinition {
  return (
    THEMES.find((t) => t.metadata.id === id) ??
    THEMES.find((t) => t.metadata.id === fallbackId) ??
    THEMES[0]
  );
}
