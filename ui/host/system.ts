import { invoke } from './bridge';
import { serviceCommand, type ServiceCommand } from './contract';

// Application and system information, logging, opener, notifications, process
// control and deep links.

export const appInfo = (command: ServiceCommand<'app'>) =>
  invoke<string | boolean | null>(serviceCommand('app', command));
export const getVersion = () => invoke<string>(serviceCommand('app', 'version'));

// 1 trace … 5 error; the host takes the level names too.
export type LogLevel = 1 | 2 | 3 | 4 | 5 | 'trace' | 'debug' | 'info' | 'warn' | 'error';
export const nativeLog = (level: LogLevel, message: string) =>
  invoke<null>(serviceCommand('log', 'log'), { level, message });

export const osInfo = (command: ServiceCommand<'os'>) =>
  invoke<string>(serviceCommand('os', command));

export const hostPlatform = () => osInfo('platform');
export const hostOsType = () => osInfo('os_type');

export const openUrl = (url: string) => invoke<null>(serviceCommand('opener', 'open_url'), { url });
export const openPath = (path: string) =>
  invoke<null>(serviceCommand('opener', 'open_path'), { path });

export interface NotificationOptions {
  title: string;
  body?: string;
}
export const notify = (options: NotificationOptions) =>
  invoke<null>(serviceCommand('notification', 'notify'), { options });
export const notifyMany = (notifications: NotificationOptions[]) =>
  invoke<null>(serviceCommand('notification', 'batch'), { notifications });
export const notificationCall = <T>(
  command: ServiceCommand<'notification'>,
  args: Record<string, unknown> = {},
) => invoke<T>(serviceCommand('notification', command), args);
export const isPermissionGranted = () => notificationCall<boolean>('is_permission_granted');
export const requestPermission = () =>
  notificationCall<'granted' | 'denied' | 'default'>('request_permission');

export const exitProgram = (code = 0) => invoke<null>(serviceCommand('process', 'exit'), { code });
export const restartProgram = () => invoke<null>(serviceCommand('process', 'restart'));

export const currentDeepLinks = () =>
  invoke<string[] | null>(serviceCommand('deep-link', 'get_current'));
