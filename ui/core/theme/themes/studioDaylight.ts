import { shadesOf } from '../palette';
import { defineTheme, fontStack, schemeTokens } from './defineTheme';
import { surfaceTokens } from './surfaceTokens';

const jakarta = fontStack.sans('Plus Jakarta Sans');

export const studioDaylightTheme = defineTheme({
  metadata: {
    id: 'studio-daylight',
    name: 'Studio Daylight',
    description:
      'A warm, light theme inspired by professional recording studios: clean lines, natural materials and calm focus.',
    colorScheme: 'light',
    swatchColors: ['#FAFAF8', '#1A6B5C', '#D5D2CB', '#059669'],
  },
  theme: {
    primaryColor: 'deepTeal',
    primaryShade: { light: 6, dark: 6 },
    colors: { deepTeal: shadesOf('#1A6B5C', 6) },
    defaultRadius: 'sm',
    fontFamily: jakarta,
    fontFamilyMonospace: fontStack.mono('JetBrains Mono'),
    headings: { fontFamily: jakarta, fontWeight: '700' },
  },
  variables: {
    '--tm-primary': '#1A6B5C',
    '--tm-primary-light': '#2A8C7A',
    '--tm-primary-dark': '#114A40',
    '--tm-info': '#1A6B5C',
    '--tm-success': '#059669',
    '--tm-accent-focus': '#1A6B5C',
    '--tm-font-mono': fontStack.mono('JetBrains Mono'),
  },
  ...schemeTokens(
    surfaceTokens({
      body: '#FAFAF8',
      surface: '#F2F1EE',
      elevated: '#FFFFFF',
      text: '#1F2421',
      textSecondary: '#474D49',
      muted: '#7A7F7B',
      border: '#D5D2CB',
      selection: 'rgba(26,107,92,0.18)',
      waveform: '#FFFFFF',
      waveformDim: '#F0EFEB',
      thumb: '#D5D2CB',
      thumbHover: '#1A6B5C',
    }),
  ),
});
