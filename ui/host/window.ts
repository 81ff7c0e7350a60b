import { invoke } from './bridge';
import { serviceCommand, type ServiceCommand } from './contract';

// Control of the calling window.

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
