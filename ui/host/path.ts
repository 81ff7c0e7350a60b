import { invoke } from './bridge';
import { serviceCommand, type ServiceCommand } from './contract';

// Standard folders by name, and path arithmetic done by the host.

export type BaseDirectory =
  | 'appData'
  | 'appLocalData'
  | 'appConfig'
  | 'appCache'
  | 'appLog'
  | 'document'
  | 'download'
  | 'home'
  | 'temp'
  | 'desktop'
  | 'audio'
  | 'picture'
  | 'video';

const path = <T>(command: ServiceCommand<'path'>, args: Record<string, unknown>) =>
  invoke<T>(serviceCommand('path', command), args);

export const resolveDirectory = (directory: BaseDirectory, sub?: string) =>
  path<string>('resolve_directory', { directory, path: sub });
export const joinPaths = (...paths: string[]) => path<string>('join', { paths });
export const basename = (p: string, ext?: string) => path<string>('basename', { path: p, ext });
