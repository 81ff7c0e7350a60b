import type { TokenSet } from '../types';

export interface Surface {
  body: string;
  surface: string;
  elevated: string;
  text: string;
  textSecondary: string;
  muted: string;
  border: string;
  selection: string;
  waveform: string;
  waveformDim: string;
  thumb: string;
  thumbHover: string;
}

// The scheme tokens of a theme from its few surface colours.
export function surfaceTokens(s: Surface): TokenSet {
  return {
    '--tm-bg-body': s.body,
    '--tm-bg-surface': s.surface,
    '--tm-bg-elevated': s.elevated,
    '--tm-text-primary': s.text,
    '--tm-text-secondary': s.textSecondary,
    '--tm-text-muted': s.muted,
    '--tm-border': s.border,
    '--tm-selection': s.selection,
    '--tm-waveform-bg': s.waveform,
    '--tm-waveform-bg-dim': s.waveformDim,
    '--mantine-color-body': s.body,
    '--mantine-color-default-border': s.border,
    '--scrollbar-track': s.body,
    '--scrollbar-thumb': s.thumb,
    '--scrollbar-thumb-hover': s.thumbHover,
  };
}
