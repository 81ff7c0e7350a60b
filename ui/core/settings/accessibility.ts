// Accessibility settings kept in localStorage; reads never fail.
export type ColorblindMode =
  'default' | 'protanopia' | 'deuteranopia' | 'tritanopia' | 'high-contrast';

export interface AccessibilitySettings {
  colorblindMode: ColorblindMode;
  fontScale: number;
}

export const COLORBLIND_MODE_KEY = 'tamblewick_colorblind_mode';
export const FONT_SCALE_KEY = 'tamblewick_font_scale';
export const ACCESSIBILITY_EVENT = 'accessibility-settings-changed';
export const FONT_SCALE_MIN = 0.85;
export const FONT_SCALE_MAX = 1.5;
const MODES: ColorblindMode[] = [
  'default',
  'protanopia',
  'deuteranopia',
  'tritanopia',
  'high-contrast',
];

export const DEFAULT_ACCESSIBILITY: AccessibilitySettings = {
  colorblindMode: 'default',
  fontScale: 1,
};

export function loadAccessibilitySettings(): AccessibilitySettings {
  try {
    const mode = localStorage.getItem(COLORBLIND_MODE_KEY);
    const scaleText = localStorage.getItem(FONT_SCALE_KEY);
    const scale = scaleText === null || scaleText.trim() === '' ? NaN : Number(scaleText);
    return {
      colorblindMode: MODES.includes(mode as ColorblindMode) ? (mode as ColorblindMode) : 'default',
      fontScale:
        Number.isFinite(scale) && scale >= FONT_SCALE_MIN && scale <= FONT_SCALE_MAX ? scale : 1,
    };
  } catch (error) {
    console.error('Failed to load accessibility settings:', error);
    return { ...DEFAULT_ACCESSIBILITY };
  }
}

export function saveColorblindMode(mode: ColorblindMode): void {
  try {
    localStorage.setItem(COLORBLIND_MODE_KEY, mode);
  } catch (error) {
    console.error('Failed to save colourblind mode:', error);
  }
}

export function saveFontScale(scale: number): void {
  try {
    const clamped = Math.min(FONT_SCALE_MAX, Math.max(FONT_SCALE_MIN, scale));
    localStorage.setItem(FONT_SCALE_KEY, String(clamped));
  } catch (error) {
    console.error('Failed to save font scale:', error);
  }
}

export function fontScaleLabel(scale: number): string {
  if (scale <= 0.85) return 'Small';
  if (scale <= 1) return 'Default';
  if (scale <= 1.25) return 'Large';
  return 'Extra Large';
}
