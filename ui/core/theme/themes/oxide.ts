import { shadesOf } from '../palette';
import { defineTheme, fontStack, schemeTokens } from './defineTheme';
import { surfaceTokens } from './surfaceTokens';

const plex = fontStack.sans('IBM Plex Sans');

export const oxideTheme = defineTheme({
  metadata: {
    id: 'oxide',
    name: 'Oxide',
    description: 'Industrial oxidised-metal aesthetic. Warm charcoal, burnt orange, raw hardware.',
    colorScheme: 'dark',
    swatchColors: ['#1A1816', '#C45A2C', '#5A8C6F', '#E8E0D8'],
  },
  theme: {
    primaryColor: 'burntOrange',
    primaryShade: { light: 5, dark: 5 },
    colors: {
      burntOrange: shadesOf('#C45A2C', 5),
      patina: shadesOf('#5A8C6F', 5),
      dark: [
        '#E8E0D8',
        '#C9BFB5',
        '#A0958A',
        '#6E655D',
        '#3F3A35',
        '#2B2724',
        '#221F1C',
        '#1A1816',
        '#12100F',
        '#0A0908',
      ],
    },
    defaultRadius: 'xs',
    fontFamily: plex,
    fontFamilyMonospace: fontStack.mono('IBM Plex Mono'),
    headings: { fontFamily: plex, fontWeight: '600' },
  },
  variables: {
    '--tm-primary': '#C45A2C',
    '--tm-primary-light': '#DB7A4F',
    '--tm-primary-dark': '#8F3F1D',
    '--tm-secondary': '#5A8C6F',
    '--tm-info': '#5A8C6F',
    '--tm-success': '#5A8C6F',
    '--tm-accent-focus': '#DB7A4F',
    '--tm-font-mono': fontStack.mono('IBM Plex Mono'),
  },
  ...schemeTokens(
    surfaceTokens({
      body: '#1A1816',
      surface: '#221F1C',
      elevated: '#2B2724',
      text: '#E8E0D8',
      textSecondary: '#C9BFB5',
      muted: '#8F857B',
      border: '#3F3A35',
      selection: 'rgba(196,90,44,0.3)',
      waveform: '#1F1C1A',
      waveformDim: '#151311',
      thumb: '#3F3A35',
      thumbHover: '#C45A2C',
    }),
  ),
});
