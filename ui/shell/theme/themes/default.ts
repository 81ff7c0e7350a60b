import { shadesOf } from '../palette';
import { defineTheme } from './defineTheme';

export const defaultTheme = defineTheme({
  metadata: {
    id: 'default',
    name: 'Default',
    description: 'The original Velloran theme: clean, technical, reliable.',
    colorScheme: 'auto',
    swatchColors: ['#0e7490', '#0F1419', '#F1F5F9', '#22C55E'],
  },
  theme: {
    primaryColor: 'cyan',
    primaryShade: { light: 6, dark: 6 },
    defaultRadius: 'sm',
    colors: {
      cyan: shadesOf('#0e7490', 6),
      green: shadesOf('#22C55E', 5),
      dark: ['#C1C2C5', '#A6A7AB', '#909296', '#5C5F66', '#2D3D4F', '#1E2A36', '#151C24', '#0F1419', '#0B0F13', '#07090C'],
    },
  },
  variables: {
    '--tm-primary': '#0e7490',
    '--tm-primary-light': '#0891B2',
    '--tm-primary-dark': '#155E75',
    '--tm-info': '#0e7490',
  },
  light: {
    '--tm-text-primary': '#0F1419',
    '--tm-text-secondary': '#334155',
    '--tm-text-muted': '#64748B',
    '--tm-border': '#E2E8F0',
    '--tm-selection': 'rgba(34,139,230,0.2)',
    '--tm-scene-highlight': 'rgba(255,140,0,0.1)',
    '--tm-key-zone-white': '#FFF3E0',
    '--tm-key-zone-black': '#E8690B',
    '--tm-key-root-white': '#FF9800',
    '--tm-key-root-black': '#FFB300',
    '--tm-waveform-bg': '#FFFFFF',
    '--tm-waveform-bg-dim': '#F0F0F0',
  },
  dark: {
    '--tm-text-primary': '#F1F5F9',
    '--tm-text-secondary': '#CBD5E1',
    '--tm-text-muted': '#94A3B8',
    '--tm-border': '#2D3D4F',
    '--tm-selection': 'rgba(34,139,230,0.3)',
    '--tm-scene-highlight': 'rgba(255,140,0,0.08)',
    '--tm-key-zone-white': '#4A3520',
    '--tm-key-zone-black': '#B8540A',
    '--tm-key-root-white': '#FF9800',
    '--tm-key-root-black': '#FFB300',
    '--tm-waveform-bg': '#151C24',
    '--tm-waveform-bg-dim': '#0F1419',
    '--mantine-color-body': '#0F1419',
  },
});
