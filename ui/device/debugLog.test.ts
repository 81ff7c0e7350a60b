import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  debugLog,
  disableDebug,
  disableDebugLogging,
  enableDebug,
  enableDebugLogging,
  isDebugLoggingEnabled,
} from './debugLog';

afterEach(() => {
  localStorage.removeItem('DEBUG');
  disableDebugLogging();
  debugLog.refresh();
  window.history.replaceState(null, '', '/');
  vi.restoreAllMocks();
});

describe('debugLog', () => {
  it('prints log and warn only while debug logging is on; errors always', () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    debugLog.refresh();
    debugLog.log('hidden');
    debugLog.error('shown');
    expect(log).not.toHaveBeenCalled();
    expect(error).toHaveBeenCalledWith('shown');
    enableDebugLogging();
    debugLog.log('now shown');
    expect(log).toHaveBeenCalledWith('now shown');
  });

  it('reads the stored flag and the query once, until refreshed', () => {
    debugLog.refresh();
    expect(isDebugLoggingEnabled()).toBe(false);
    localStorage.setItem('DEBUG', 'true');
    expect(isDebugLoggingEnabled()).toBe(false);
    debugLog.refresh();
    expect(isDebugLoggingEnabled()).toBe(true);
    localStorage.removeItem('DEBUG');
    window.history.replaceState(null, '', '/?debug=true');
    debugLog.refresh();
    expect(isDebugLoggingEnabled()).toBe(true);
  });

  it('gives the page enableDebug and disableDebug', () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    expect((window as unknown as Record<string, unknown>).enableDebug).toBe(enableDebug);
    enableDebug();
    expect(localStorage.getItem('DEBUG')).toBe('true');
    expect(isDebugLoggingEnabled()).toBe(true);
    expect(log).toHaveBeenCalledWith('Debug logging enabled. Refresh page for full effect.');
    disableDebug();
    expect(localStorage.getItem('DEBUG')).toBeNull();
    expect(isDebugLoggingEnabled()).toBe(false);
    expect(log).toHaveBeenCalledWith('Debug logging disabled.');
  });
});
