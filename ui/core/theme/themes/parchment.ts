import { shadesOf } from '../palette';
import { defineTheme, fontStack, schemeTokens } from './defineTheme';
import { surfaceTokens } from './surfaceTokens';

export const parchmentTheme = defineTheme({
  metadata: {
    id: 'parchment',
    name: 'Parchment',
    description:
      'Manuscript-inspired theme with aged paper warmth, deep ink-blue accents and serif headings. Scholarly, artisanal, unhurried.',
    colorScheme: 'light',
    swatchColors: ['#F5F0E8', '#2B4570', '#6B4C3B', '#AA9C8A'],
  },
  theme: {
    primaryColor: 'ink',
    primaryShade: { light: 6, dark: 6 },
    colors: { ink: shadesOf('#2B4570', 6), sepia: shadesOf('#6B4C3B', 6) },
    defaultRadius: 'sm',
    fontFamily: fontStack.sans('Source Sans 3'),
    fontFamilyMonospace: fontStack.mono('Source Code Pro'),
    headings: { fontFamily: fontStack.serif('Libre Baskerville'), fontWeight: '700' },
  },
  variables: {
    '--tm-primary': '#2B4570',
    '--tm-primary-light': '#46679C',
    '--tm-primary-dark': '#1C2E4D',
    '--tm-info': '#2B4570',
    '--tm-color-ink': '#2B4570',
    '--tm-color-sepia': '#6B4C3B',
    '--tm-accent-focus': '#6B4C3B',
    '--tm-font-mono': fontStack.mono('Source Code Pro'),
  },
  ...schemeTokens(
    surfaceTokens({
      body: '#F5F0E8',
      surface: '#EDE5D8',
      elevated: '#FBF8F2',
      text: '#2A241E',
      textSecondary: '#4E4338',
      muted: '#857766',
      border: '#D6CAB8',
      selection: 'rgba(43,69,112,0.18)',
      waveform: '#FBF8F2',
      waveformDim: '#EAE2D4',
      thumb: '#C9BBA6',
      thumbHover: '#6B4C3B',
    }),
  ),
});
