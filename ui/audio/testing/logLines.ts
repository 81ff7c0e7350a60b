// Reads the session log lines a test produced.
import { beforeEach } from 'vitest';
import { type SessionLogLevel, getSessionLogEntries } from '../../core/sessionLog';

/** Call at the top of a test file; the returned function lists this test's lines. */
export function trackSessionLog(): (level?: SessionLogLevel) => string[] {
  let start = 0;
  beforeEach(() => {
    start = getSessionLogEntries().length;
  });
  return (level) =>
    getSessionLogEntries()
      .slice(start)
      .filter((entry) => !level || entry.level === level)
      .map((entry) => entry.message);
}
