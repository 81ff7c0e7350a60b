import { defineTheme, fontStack } from './defineTheme';
import { surfaceTokens } from './surfaceTokens';

const manrope = fontStack.sans('Manrope');
const greys = [
  '#FAFAFA',
  '#EDEDED',
  '#D4D4D4',
  '#B3B3B3',
  '#8A8A8A',
  '#6B6B6B',
  '#4A4A4A',
  '#2E2E2E',
  '#1A1A1A',
  '#0C0C0C',
] as const;

export const monoTheme = defineTheme({
  metadata: {
    id: 'mono',
    name: 'Mono',
    description: 'Brutalist monochrome. No colour, no distraction. Just the work.',
    colorScheme: 'auto',
    swatchColors: ['#0C0C0C', '#FAFAFA', '#8A8A8A', '#FFFFFF'],
  },
  theme: {
    primaryColor: 'greys',
    primaryShade: { light: 9, dark: 0 },
    colors: { greys: [...greys] },
    defaultRadius: 0,
    fontFamily: manrope,
    fontFamilyMonospace: fontStack.mono('JetBrains Mono'),
    headings: { fontFamily: manrope, fontWeight: '800' },
  },
  variables: {
    '--tm-group-a': '#FAFAFA',
    '--tm-group-b': '#B3B3B3',
    '--tm-group-c': '#6B6B6B',
    '--tm-group-d': '#2E2E2E',
    '--tm-font-mono': fontStack.mono('JetBrains Mono'),
  },
  light: {
    ...surfaceTokens({
      body: '#FFFFFF',
      surface: '#F5F5F5',
      elevated: '#FFFFFF',
      text: '#0C0C0C',
      textSecondary: '#2E2E2E',
      muted: '#6B6B6B',
      border: '#0C0C0C',
      selection: 'rgba(12,12,12,0.15)',
      waveform: '#FFFFFF',
      waveformDim: '#EDEDED',
      thumb: '#B3B3B3',
      thumbHover: '#0C0C0C',
    }),
    '--tm-primary': '#0C0C0C',
    '--tm-primary-light': '#4A4A4A',
    '--tm-primary-dark': '#000000',
    '--tm-info': '#0C0C0C',
    '--tm-accent-focus': '#0C0C0C',
  },
  dark: {
    ...surfaceTokens({
      body: '#0C0C0C',
      surface: '#141414',
      elevated: '#1A1A1A',
      text: '#FAFAFA',
      textSecondary: '#D4D4D4',
      muted: '#8A8A8A',
      border: '#FAFAFA',
      selection: 'rgba(250,250,250,0.2)',
      waveform: '#141414',
      waveformDim: '#0C0C0C',
      thumb: '#4A4A4A',
      thumbHover: '#FAFAFA',
    }),
    '--tm-primary': '#FAFAFA',
    '--tm-primary-light': '#FFFFFF',
    '--tm-primary-dark': '#B3B3B3',
    '--tm-info': '#FAFAFA',
    '--tm-accent-focus': '#FAFAFA',
  },
});
