import { invoke } from '../../host';

// The host's logging service: one record in the native session log.
export type NativeLogLevel = 'error' | 'warn' | 'info' | 'debug' | 'trace';

export function hostLog(level: NativeLogLevel, message: string): Promise<void> {
  return invoke<void>('plugin:log|log', { level, message });
}
