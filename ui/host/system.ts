import { invoke } from './bridge';
import { serviceCommand, type ServiceCommand } from './contract';

// Application and system information, logging, opener and deep links.

export const getVersion = () => invoke<string>(serviceCommand('app', 'version'));

// 1 trace … 5 error; the host takes the level names too.
export type LogLevel = 1 | 2 | 3 | 4 | 5 | 'trace' | 'debug' | 'info' | 'warn' | 'error';
export const nativeLog = (level: LogLevel, message: string) =>
  invoke<null>(serviceCommand('log', 'log'), { level, message });

export const osInfo = (command: ServiceCommand<'os'>) =>
  invoke<string>(serviceCommand('os', command));

export const hostPlatform = () => osInfo('platform');

export const openUrl = (url: string) => invoke<null>(serviceCommand('opener', 'open_url'), { url });
export const openPath = (path: string) =>
  invoke<null>(serviceCommand('opener', 'open_path'), { path });

export const currentDeepLinks = () =>
  invoke<string[] | null>(serviceCommand('deep-link', 'get_current'));
