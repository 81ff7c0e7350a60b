import { invoke } from '../../host';

// The host's standard folders. Each answers an absolute path.
export type BaseFolder = 'appData' | 'appLog' | 'appCache' | 'document' | 'download';

export function resolveFolder(folder: BaseFolder): Promise<string> {
  return invoke<string>('plugin:path|resolve_directory', { directory: folder });
}
