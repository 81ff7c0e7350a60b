import { invoke } from './bridge';

// Application information from the host.
export function getVersion(): Promise<string> {
  return invoke<string>('plugin:app|version');
}
