import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  classifyLogFile,
  clearSessionLogForTests,
  formatSessionDuration,
  formatSessionLog,
  getSessionLogEntries,
  installConsoleCapture,
  loadPreviousSessionLogs,
  logCutoff,
  purgeOldSessionLogs,
  redactPaths,
  sessionLog,
  setNativeLogSinkForTests,
  setSessionLogVerbose,
  toErrorInfo,
} from './sessionLog';
import { installFakeDesktop } from '../testing/fakeDesktop';

process.env.TZ = 'UTC';

const forwarded: [string, string][] = [];

beforeEach(() => {
  clearSessionLogForTests();
  setSessionLogVerbose(false);
  forwarded.length = 0;
  setNativeLogSinkForTests(async (level, text) => void forwarded.push([level, text]));
});

afterEach(() => {
  setNativeLogSinkForTests(null);
  vi.useRealTimers();
});

describe('ring', () => {
  it('keeps the newest 2,000 entries, 5,000 while verbose, and shrinks on the next entry after switching back', () => {
    for (let i = 0; i < 2001; i++) sessionLog('info', `m${i}`);
    expect(getSessionLogEntries()).toHaveLength(2000);
    expect(getSessionLogEntries()[0].message).toBe('m1');

    setSessionLogVerbose(true);
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    for (let i = 0; i < 4000; i++) sessionLog('info', `v${i}`);
    expect(getSessionLogEntries()).toHaveLength(5000);
    setSessionLogVerbose(false);
    expect(getSessionLogEntries()).toHaveLength(5000);
    sessionLog('info', 'after');
    expect(getSessionLogEntries()).toHaveLength(2000);
    expect(getSessionLogEntries().at(-1)?.message).toBe('after');
    vi.restoreAllMocks();
  });

  it('forwards every level with the native mapping', () => {
    sessionLog('log', 'a');
    sessionLog('info', 'b');
    sessionLog('warn', 'c');
    sessionLog('error', 'd');
    expect(forwarded).toEqual([
      ['debug', 'a'],
      ['info', 'b'],
      ['warn', 'c'],
      ['error', 'd'],
    ]);
  });

  it('formats entries with padded level tags, and says when empty', () => {
    expect(formatSessionLog()).toBe('(No logs captured this session)');
    sessionLog('log', 'x');
    sessionLog('error', 'y');
    const lines = formatSessionLog().split('\n');
    expect(lines[0]).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z \[LOG\] {3}x$/);
    expect(lines[1]).toMatch(/Z \[ERROR\] y$/);
  });
});

describe('console capture', () => {
  it('captures console output once, forwarding only warnings and errors; verbose echoes are not captured twice', () => {
    const originalWarn = vi.fn();
    const originalLog = vi.fn();
    const originalInfo = vi.fn();
    // The capture keeps the console functions it finds when the module loads; replace the sinks underneath.
    vi.spyOn(console, 'warn').mockImplementation(originalWarn);
    vi.spyOn(console, 'log').mockImplementation(originalLog);
    vi.spyOn(console, 'info').mockImplementation(originalInfo);
    installConsoleCapture();
    installConsoleCapture();

    const error = new Error('x');
    console.warn(error);
    console.log({ a: 1 });
    const entries = getSessionLogEntries();
    expect(entries).toHaveLength(2);
    expect(entries[0].level).toBe('warn');
    expect(entries[0].message.startsWith('Error: x\n')).toBe(true);
    expect(entries[1].message).toBe('{\n  "a": 1\n}');
    expect(forwarded.map(([level]) => level)).toEqual(['warn']);

    setSessionLogVerbose(true);
    sessionLog('info', 'echoed');
    expect(getSessionLogEntries().filter((e) => e.message === 'echoed')).toHaveLength(1);
    expect(originalInfo.mock.calls.filter((c) => c[0] === 'echoed')).toHaveLength(1);
    setSessionLogVerbose(false);
    sessionLog('info', 'quiet');
    expect(originalInfo.mock.calls.some((c) => c[0] === 'quiet')).toBe(false);
    vi.restoreAllMocks();
  });
});

describe('helpers', () => {
  it.each([
    ['failed C:\\Users\\me\\kick.wav here', 'failed <path> here'],
    ['/home/me/a b', '<path> b'],
    ['open "/x/y" (/z/w) [/q]', 'open "<path>" (<path>) [<path>]'],
    ['no paths here', 'no paths here'],
  ])('redactPaths(%j)', (input, output) => {
    expect(redactPaths(input)).toBe(output);
  });

  it.each([
    [59, '59s'],
    [60, '1m 0s'],
    [3605, '1h 0m 5s'],
  ])('formatSessionDuration(%i)', (s, text) => {
    expect(formatSessionDuration(s)).toBe(text);
  });

  it('turns anything into error info', () => {
    const e = new Error('boom');
    expect(toErrorInfo(e)).toEqual({ message: 'boom', stack: e.stack });
    expect(toErrorInfo('plain')).toEqual({ message: 'plain', stack: undefined });
    expect(toErrorInfo(42)).toEqual({ message: '42', stack: undefined });
  });
});

describe('dated log files', () => {
  it('decides by the day midnight against a cut-off of whole calendar days', () => {
    const cutoff = logCutoff(7, new Date(Date.UTC(2026, 11, 15, 10)));
    expect(cutoff).toBe(Date.UTC(2026, 11, 8, 10));
    expect(classifyLogFile('session_2026-12-08_23-59-59.log', cutoff)).toBe('old');
    expect(classifyLogFile('session_2026-12-09_00-00-00.log', cutoff)).toBe('keep');
    expect(classifyLogFile('session.log', cutoff)).toBe('current');
    for (const other of [
      'session.log.old',
      'session.log.2026-12-01',
      'session_2026-12-01_10-00-00.log.bak',
      'session_2026-12-01.log',
    ])
      expect(classifyLogFile(other, cutoff)).toBe('other');
  });

  it('purges only old dated files and exports the current and recent ones in order', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(Date.UTC(2026, 11, 15, 10)));
    const desk = installFakeDesktop();
    try {
      const put = (name: string, text: string) =>
        desk.files.set(`/data/logs/${name}`, new TextEncoder().encode(text));
      put('session.log', 'now');
      put('session_2026-12-08_18-30-05.log', 'old');
      put('session_2026-12-10_09-00-00.log', 'ten');
      put('session_2026-12-09_12-00-00.log', 'nine');
      put('session.log.old', 'odd');
      await purgeOldSessionLogs(7);
      expect([...desk.files.keys()].sort()).toEqual(
        [
          'session.log',
          'session.log.old',
          'session_2026-12-09_12-00-00.log',
          'session_2026-12-10_09-00-00.log',
        ].map((n) => `/data/logs/${n}`),
      );
      const logs = await loadPreviousSessionLogs(7);
      expect(logs.map((l) => l.filename)).toEqual([
        'session.log',
        'session_2026-12-09_12-00-00.log',
        'session_2026-12-10_09-00-00.log',
      ]);
      expect(logs[1].content).toBe('nine');
    } finally {
      desk.uninstall();
    }
  });

  it('does nothing outside the host', async () => {
    expect(await loadPreviousSessionLogs()).toEqual([]);
    await expect(purgeOldSessionLogs()).resolves.toBeUndefined();
  });
});
