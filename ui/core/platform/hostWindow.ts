import { invoke } from '../../host';

// Control of the main window through the host's window service.
export const hostWindow = {
  isFullscreen: () => invoke<boolean>('plugin:window|is_fullscreen', {}),
  scaleFactor: () => invoke<number>('plugin:window|scale_factor', {}),
  setDecorations: (value: boolean) => invoke<void>('plugin:window|set_decorations', { value }),
  isVisible: () => invoke<boolean>('plugin:window|is_visible', {}),
  isMinimized: () => invoke<boolean>('plugin:window|is_minimized', {}),
  show: () => invoke<void>('plugin:window|show', {}),
  unminimize: () => invoke<void>('plugin:window|unminimize', {}),
  setFocus: () => invoke<void>('plugin:window|set_focus', {}),
};
