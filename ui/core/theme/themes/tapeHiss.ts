import { shadesOf } from '../palette';
import { defineTheme, fontStack, schemeTokens } from './defineTheme';
import { surfaceTokens } from './surfaceTokens';

export const tapeHissTheme = defineTheme({
  metadata: {
    id: 'tape-hiss',
    name: 'Tape Hiss',
    description:
      'Warm analogue aesthetic inspired by reel-to-reel tape machines, vintage VU meters and 1970s studio gear.',
    colorScheme: 'light',
    swatchColors: ['#FAF6F1', '#A2632B', '#8A8077', '#C0482A'],
  },
  theme: {
    primaryColor: 'copper',
    primaryShade: { light: 6, dark: 6 },
    colors: { copper: shadesOf('#A2632B', 6) },
    defaultRadius: 'md',
    fontFamily: fontStack.sans('DM Sans'),
    fontFamilyMonospace: fontStack.mono('IBM Plex Mono'),
    headings: { fontFamily: fontStack.serif('Bitter'), fontWeight: '600' },
  },
  variables: {
    '--tm-primary': '#A2632B',
    '--tm-primary-light': '#C4874E',
    '--tm-primary-dark': '#7A4A20',
    '--tm-info': '#A2632B',
    '--tm-error': '#C0482A',
    '--tm-color-vu-amber': '#E0A030',
    '--tm-color-vu-green': '#6B8E3A',
    '--tm-color-vu-red': '#C0482A',
    '--tm-cream': '#FAF6F1',
    '--tm-font-mono': fontStack.mono('IBM Plex Mono'),
    '--tm-accent-focus': '#C0482A',
  },
  ...schemeTokens(
    surfaceTokens({
      body: '#FAF6F1',
      surface: '#F3ECE2',
      elevated: '#FFFDF9',
      text: '#2E2620',
      textSecondary: '#5A4E44',
      muted: '#8A8077',
      border: '#DCCFBF',
      selection: 'rgba(162,99,43,0.2)',
      waveform: '#FFFDF9',
      waveformDim: '#EFE7DC',
      thumb: '#CDBBA5',
      thumbHover: '#A2632B',
    }),
  ),
});
