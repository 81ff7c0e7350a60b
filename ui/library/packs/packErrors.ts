// Log lines of the pack store and the error raised for a missing pack.
import { sessionLog } from '../../core';

export { errorMessage } from '../projects/libraryDatabase';

export function packLog(level: 'info' | 'warn' | 'error', text: string): void {
  sessionLog(level, `[SamplePacks] ${text}`);
}

export function sessionLogTagged(tag: string, text: string): void {
  sessionLog('error', `[${tag}] ${text}`);
}

export function packNotFound(id: string): Error {
  return new Error(`Sample pack with id ${id} not found`);
}
