import type { MantineColorsTuple } from '@mantine/core';
import type { ColorblindMode } from '../settings/accessibility';

export interface ColorblindPalette {
  name: ColorblindMode;
  label: string;
  description: string;
  primary: string;
  primaryLight: string;
  primaryDark: string;
  success: string;
  warning: string;
  error: string;
  info: string;
  primaryScale: MantineColorsTuple;
}

const scale = (...c: string[]) => c as unknown as MantineColorsTuple;

export const COLORBLIND_PALETTES: ColorblindPalette[] = [
  {
    name: 'default',
    label: 'Default',
    description: 'Standard cyan theme with typical colour vision',
    primary: '#0e7490',
    primaryLight: '#06b6d4',
    primaryDark: '#155e75',
    success: '#22c55e',
    warning: '#eab308',
    error: '#ef4444',
    info: '#0891b2',
    primaryScale: scale(
      '#cffafe',
      '#a5f3fc',
      '#67e8f9',
      '#22d3ee',
      '#06b6d4',
      '#0e7490',
      '#155e75',
      '#164e63',
      '#083344',
      '#042f2e',
    ),
  },
  {
    name: 'protanopia',
    label: 'Protanopia (Red-Blind)',
    description: 'Blue and yellow distinction for red colour vision deficiency',
    primary: '#0369a1',
    primaryLight: '#0284c7',
    primaryDark: '#075985',
    success: '#0891b2',
    warning: '#fbbf24',
    error: '#f59e0b',
    info: '#0369a1',
    primaryScale: scale(
      '#e0f2fe',
      '#bae6fd',
      '#7dd3fc',
      '#38bdf8',
      '#0ea5e9',
      '#0284c7',
      '#0369a1',
      '#075985',
      '#0c4a6e',
      '#082f49',
    ),
  },
  {
    name: 'deuteranopia',
    label: 'Deuteranopia (Green-Blind)',
    description: 'Blue and orange distinction for green colour vision deficiency',
    primary: '#ea580c',
    primaryLight: '#f97316',
    primaryDark: '#c2410c',
    success: '#0891b2',
    warning: '#eab308',
    error: '#dc2626',
    info: '#0891b2',
    primaryScale: scale(
      '#ffedd5',
      '#fed7aa',
      '#fdba74',
      '#fb923c',
      '#f97316',
      '#ea580c',
      '#c2410c',
      '#9a3412',
      '#7c2d12',
      '#431407',
    ),
  },
  {
    name: 'tritanopia',
    label: 'Tritanopia (Blue-Blind)',
    description: 'Red and cyan distinction for blue colour vision deficiency',
    primary: '#dc2626',
    primaryLight: '#ef4444',
    primaryDark: '#b91c1c',
    success: '#06b6d4',
    warning: '#f97316',
    error: '#ec4899',
    info: '#dc2626',
    primaryScale: scale(
      '#fee2e2',
      '#fecaca',
      '#fca5a5',
      '#f87171',
      '#ef4444',
      '#dc2626',
      '#b91c1c',
      '#991b1b',
      '#7f1d1d',
      '#450a0a',
    ),
  },
  {
    name: 'high-contrast',
    label: 'High Contrast',
    description: 'Maximum contrast and saturation for low vision',
    primary: '#0000ff',
    primaryLight: '#3b82f6',
    primaryDark: '#1e3a8a',
    success: '#16a34a',
    warning: '#ca8a04',
    error: '#dc2626',
    info: '#0000ff',
    primaryScale: scale(
      '#dbeafe',
      '#bfdbfe',
      '#93c5fd',
      '#60a5fa',
      '#3b82f6',
      '#2563eb',
      '#1d4ed8',
      '#1e40af',
      '#1e3a8a',
      '#172554',
    ),
  },
];

export function getColorblindPalette(mode: string): ColorblindPalette {
  return COLORBLIND_PALETTES.find((p) => p.name === mode) ?? COLORBLIND_PALETTES[0];
}
