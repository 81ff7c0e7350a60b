import { shadesOf } from '../palette';
import { defineTheme, fontStack, schemeTokens } from './defineTheme';

const mono = fontStack.mono('JetBrains Mono');

export const phosphorTheme = defineTheme({
  metadata: {
    id: 'phosphor',
    name: 'Phosphor',
    description: 'CRT green-phosphor terminal aesthetic. Dark, sharp, monospaced.',
    colorScheme: 'dark',
    swatchColors: ['#0a0c0a', '#1abf49', '#33ff66', '#c1c8c3'],
  },
  theme: {
    primaryColor: 'phosphor',
    primaryShade: { light: 6, dark: 6 },
    colors: {
      phosphor: shadesOf('#1abf49', 6),
      dark: [
        '#c1c8c3',
        '#a3aba5',
        '#7d857f',
        '#4d554f',
        '#2a322c',
        '#1a201b',
        '#121613',
        '#0a0c0a',
        '#070807',
        '#040504',
      ],
    },
    defaultRadius: 0,
    radius: { xs: '0', sm: '0', md: '0', lg: '0', xl: '0' },
    fontFamily: mono,
    fontFamilyMonospace: mono,
    headings: { fontFamily: mono, fontWeight: '700' },
    components: {
      Button: {
        styles: {
          root: {
            textTransform: 'uppercase',
            letterSpacing: '0.03em',
            border: '1px solid var(--tm-primary)',
          },
        },
      },
      Paper: { styles: { root: { background: 'var(--tm-bg-surface)' } } },
      Card: { styles: { root: { background: 'var(--tm-bg-surface)' } } },
    },
  },
  variables: {
    '--tm-primary': '#1abf49',
    '--tm-primary-light': '#33ff66',
    '--tm-primary-dark': '#0f7a2e',
    '--tm-primary-glow': 'rgba(51,255,102,0.45)',
    '--tm-info': '#33ff66',
    '--tm-success': '#33ff66',
    '--tm-warning': '#e6d200',
    '--tm-error': '#ff4d4d',
    '--tm-font-mono': mono,
    '--tm-accent-focus': '#33ff66',
    '--tm-pad-bg': '#0f140f',
    '--tm-pad-border': '#1f3a25',
    '--tm-pad-highlight': '#33ff66',
  },
  ...schemeTokens({
    '--tm-bg-body': '#0a0c0a',
    '--tm-bg-surface': '#0f130f',
    '--tm-bg-elevated': '#141a14',
    '--tm-text-primary': '#c1c8c3',
    '--tm-text-secondary': '#8fd9a2',
    '--tm-text-muted': '#5f7a66',
    '--tm-border': '#1f3a25',
    '--tm-selection': 'rgba(51,255,102,0.25)',
    '--tm-waveform-bg': '#0c100c',
    '--tm-waveform-bg-dim': '#070907',
    '--mantine-color-body': '#0a0c0a',
    '--mantine-color-default-border': '#1f3a25',
    '--scrollbar-track': '#0a0c0a',
    '--scrollbar-thumb': '#1f3a25',
    '--scrollbar-thumb-hover': '#1abf49',
  }),
});
