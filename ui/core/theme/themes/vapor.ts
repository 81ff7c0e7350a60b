import { shadesOf } from '../palette';
import { defineTheme, fontStack, schemeTokens } from './defineTheme';
import { surfaceTokens } from './surfaceTokens';

const outfit = fontStack.sans('Outfit');

export const vaporTheme = defineTheme({
  metadata: {
    id: 'vapor',
    name: 'Vapor',
    description:
      'Vaporwave-inspired dark theme with hot pink and teal accents. Dreamy, nostalgic, surprisingly usable.',
    colorScheme: 'dark',
    swatchColors: ['#E84393', '#00CEC9', '#A29BFE', '#12081F'],
  },
  theme: {
    primaryColor: 'hotPink',
    primaryShade: { light: 5, dark: 5 },
    colors: {
      hotPink: shadesOf('#E84393', 5),
      teal: shadesOf('#00CEC9', 5),
      dark: [
        '#EDE6F7',
        '#C9BCE0',
        '#9C8BBA',
        '#6B5A8C',
        '#3A2A56',
        '#2A1C42',
        '#1C1030',
        '#12081F',
        '#0B0414',
        '#05020A',
      ],
    },
    defaultRadius: 'sm',
    fontFamily: outfit,
    fontFamilyMonospace: fontStack.mono('JetBrains Mono'),
    headings: { fontFamily: outfit, fontWeight: '600' },
  },
  variables: {
    '--tm-primary': '#E84393',
    '--tm-primary-light': '#F178B2',
    '--tm-primary-dark': '#B02A6C',
    '--tm-secondary': '#00CEC9',
    '--tm-info': '#00CEC9',
    '--tm-accent-lavender': '#A29BFE',
    '--tm-accent-focus': '#00CEC9',
    '--tm-glow-subtle': '0 0 10px rgba(232,67,147,0.4)',
    '--tm-font-mono': fontStack.mono('JetBrains Mono'),
  },
  ...schemeTokens(
    surfaceTokens({
      body: '#12081F',
      surface: '#1C1030',
      elevated: '#2A1C42',
      text: '#EDE6F7',
      textSecondary: '#C9BCE0',
      muted: '#9C8BBA',
      border: '#3A2A56',
      selection: 'rgba(0,206,201,0.3)',
      waveform: '#170C28',
      waveformDim: '#0E0618',
      thumb: '#3A2A56',
      thumbHover: '#E84393',
    }),
  ),
});
