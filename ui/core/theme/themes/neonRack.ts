import { shadesOf } from '../palette';
import { defineTheme, fontStack, schemeTokens } from './defineTheme';
import { surfaceTokens } from './surfaceTokens';

export const neonRackTheme = defineTheme({
  metadata: {
    id: 'neon-rack',
    name: 'Neon Rack',
    description:
      'High-energy dark theme with electric neon accents. Inspired by LED displays, Eurorack modules at night and Tokyo electronics.',
    colorScheme: 'dark',
    swatchColors: ['#00E5FF', '#FF00E5', '#E5FF00', '#0A0A14'],
  },
  theme: {
    primaryColor: 'neonCyan',
    primaryShade: { light: 5, dark: 5 },
    colors: {
      neonCyan: shadesOf('#00E5FF', 5),
      magenta: shadesOf('#FF00E5', 5),
      dark: [
        '#E6E6F0',
        '#B8B8CC',
        '#8A8AA3',
        '#5C5C78',
        '#2E2E48',
        '#1C1C30',
        '#131324',
        '#0A0A14',
        '#06060D',
        '#030307',
      ],
    },
    defaultRadius: 'sm',
    fontFamily: fontStack.sans('Space Grotesk'),
    fontFamilyMonospace: fontStack.mono('JetBrains Mono'),
    headings: { fontFamily: fontStack.sans('Space Grotesk'), fontWeight: '700' },
  },
  variables: {
    '--tm-primary': '#00E5FF',
    '--tm-primary-light': '#66F0FF',
    '--tm-primary-dark': '#00A3B8',
    '--tm-secondary': '#FF00E5',
    '--tm-info': '#00E5FF',
    '--tm-neon-cyan': '#00E5FF',
    '--tm-neon-magenta': '#FF00E5',
    '--tm-neon-yellow': '#E5FF00',
    '--tm-glow-cyan': '0 0 8px rgba(0,229,255,0.55)',
    '--tm-glow-cyan-strong': '0 0 16px rgba(0,229,255,0.8)',
    '--tm-glow-magenta': '0 0 8px rgba(255,0,229,0.55)',
    '--tm-accent-focus': '#00E5FF',
    '--tm-accent-active': '#E5FF00',
    '--tm-font-mono': fontStack.mono('JetBrains Mono'),
  },
  ...schemeTokens(
    surfaceTokens({
      body: '#0A0A14',
      surface: '#12121F',
      elevated: '#1A1A2B',
      text: '#E6E6F0',
      textSecondary: '#B8B8CC',
      muted: '#7A7A96',
      border: '#2A2A44',
      selection: 'rgba(255,0,229,0.3)',
      waveform: '#0E0E1A',
      waveformDim: '#07070E',
      thumb: '#2A2A44',
      thumbHover: '#FF00E5',
    }),
  ),
});
