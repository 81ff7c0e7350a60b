import { invoke } from '../../host';

// Control of the main window through the host's window service.
export const hostWindow = {
  isFullscreen: () => invoke<boolean>('plugin:window|is_fullscreen', { label: 'main' }),
  scaleFactor: () => invoke<number>('plugin:window|scale_factor', { label: 'main' }),
  setDecorations: (value: boolean) => invoke<void>('plugin:window|set_decorations', { label: 'main', value }),
  isVisible: () => invoke<boolean>('plugin:window|is_visible', { label: 'main' }),
  isMinimized: () => invoke<boolean>('plugin:window|is_minimized', { label: 'main' }),
  show: () => invoke<void>('plugin:window|show', { label: 'main' }),
  unminimize: () => invoke<void>('plugin:window|unminimize', { label: 'main' }),
  setFocus: () => invoke<void>('plugin:window|set_focus', { label: 'main' }),
};
