import { invoke } from './bridge';
import { serviceCommand, type ServiceCommand } from './contract';

// Control of the calling window.

export interface Size {
  width: number;
  height: number;
}
export interface Position {
  x: number;
  y: number;
}
export interface Monitor {
  name: string;
  size: Size;
  position: Position;
  scaleFactor: number;
}

const win = <T>(command: ServiceCommand<'window'>, args: Record<string, unknown> = {}) =>
  invoke<T>(serviceCommand('window', command), args);

type Action =
  | 'close'
  | 'maximize'
  | 'unmaximize'
  | 'minimize'
  | 'unminimize'
  | 'show'
  | 'set_focus'
  | 'toggle_maximize'
  | 'internal_toggle_maximize'
  | 'start_dragging';
type Flag =
  | 'is_maximized'
  | 'is_minimized'
  | 'is_fullscreen'
  | 'is_focused'
  | 'is_decorated'
  | 'is_visible'
  | 'is_enabled'
  | 'is_resizable'
  | 'is_maximizable'
  | 'is_minimizable'
  | 'is_closable'
  | 'is_always_on_top';

export const windowAction = (action: Action) => win<null>(action);
export const windowFlag = (flag: Flag) => win<boolean>(flag);
export const setDecorations = (value: boolean) => win<null>('set_decorations', { value });
export const setFullscreen = (value: boolean) => win<null>('set_fullscreen', { value });
export const setSize = (value: Size) => win<null>('set_size', { value });
export const windowTitle = () => win<string>('title');
export const scaleFactor = () => win<number>('scale_factor');
export const innerSize = () => win<Size>('inner_size');
export const outerSize = () => win<Size>('outer_size');
export const innerPosition = () => win<Position>('inner_position');
export const outerPosition = () => win<Position>('outer_position');
export const currentMonitor = () => win<Monitor | null>('current_monitor');
export const primaryMonitor = () => win<Monitor | null>('primary_monitor');
export const availableMonitors = () => win<Monitor[]>('available_monitors');
export const windowTheme = () => win<'light' | 'dark'>('theme');
export const allWindows = () => win<string[]>('get_all_windows');
