// Reads the session log lines a test produced.
import { beforeEach } from 'vitest';
import {
  type SessionLogLevel,
  clearSessionLogForTests,
  getSessionLogEntries,
} from '../../core/diagnostics/sessionLog';

/**
 * Call at the top of a test file; the returned function lists this test's lines. Each test
 * starts from an empty log: a log an earlier file filled to its capacity drops its oldest line
 * for each new one, so counting from where it stood would find nothing.
 */
export function trackSessionLog(): (level?: SessionLogLevel) => string[] {
  beforeEach(() => clearSessionLogForTests());
  return (level) =>
    getSessionLogEntries()
      .filter((entry) => !level || entry.level === level)
      .map((entry) => entry.message);
}
