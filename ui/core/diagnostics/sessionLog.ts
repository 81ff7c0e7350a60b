// The UI's own record of the current run: a ring of the newest entries, kept in memory,
// forwarded to the native log, and the reading and purging of the dated native log files.
import { hostFs, isDesktopHost, nativeLog as hostLog, resolveDirectory } from '../../host';

// The levels forwarded to the native session log; finer ones go as debug.
type NativeLogLevel = 'error' | 'warn' | 'info' | 'debug';

export type SessionLogLevel = 'log' | 'info' | 'warn' | 'error';

export interface SessionLogEntry {
  timestamp: string;
  level: SessionLogLevel;
  message: string;
}

export const SESSION_LOG_CAPACITY = { normal: 2000, verbose: 5000 } as const;

type ConsoleFn = (...args: unknown[]) => void;
// The console's own functions, kept when the capture is installed.
let keptConsole: Record<SessionLogLevel, ConsoleFn> | null = null;

function echo(level: SessionLogLevel, message: string): void {
  (keptConsole ?? console)[level](message);
}

const moduleLoadedAt = Date.now();
let capacity: number = SESSION_LOG_CAPACITY.normal;
let verbose = false;
const ring: SessionLogEntry[] = [];
let nativeLog: ((level: NativeLogLevel, text: string) => Promise<unknown>) | null = null;
let captureInstalled = false;

function addEntry(level: SessionLogLevel, message: string): void {
  ring.push({ timestamp: new Date().toISOString(), level, message });
  if (ring.length > capacity) ring.splice(0, ring.length - capacity);
}

function nativeLevel(level: string): NativeLogLevel {
  if (level === 'error' || level === 'warn' || level === 'info') return level;
  return 'debug';
}

// Fire-and-forget: does nothing until the host's log functions are loaded.
export function forwardToNativeLog(level: string, text: string): void {
  if (!nativeLog) return;
  try {
    nativeLog(nativeLevel(level), text).catch(() => undefined);
  } catch {
    // Forwarding never disturbs the caller.
  }
}

export function sessionLog(level: SessionLogLevel, message: string): void {
  addEntry(level, message);
  forwardToNativeLog(level, message);
  if (verbose) echo(level, message);
}

export function getSessionLogCount(): number {
  return ring.length;
}

export function getSessionLogEntries(): readonly SessionLogEntry[] {
  return ring;
}

export function isSessionLogVerbose(): boolean {
  return verbose;
}

export function setSessionLogVerbose(on: boolean): void {
  verbose = on;
  capacity = on ? SESSION_LOG_CAPACITY.verbose : SESSION_LOG_CAPACITY.normal;
}

export function formatSessionLog(): string {
  if (ring.length === 0) return '(No logs captured this session)';
  return ring
    .map((e) => `${e.timestamp} ${`[${e.level.toUpperCase()}]`.padEnd(7)} ${e.message}`)
    .join('\n');
}

const PATH_PATTERN = /(?:[A-Za-z]:)?[\\/][^\s"'`)\]]*/g;

export function redactPaths(text: string): string {
  return text.replace(PATH_PATTERN, '<path>');
}

export interface ErrorInfo {
  message: string;
  stack: string | undefined;
}

export function toErrorInfo(error: unknown): ErrorInfo {
  if (error instanceof Error) return { message: error.message, stack: error.stack };
  return { message: String(error), stack: undefined };
}

export function getSessionDurationSeconds(now = Date.now()): number {
  return Math.round((now - moduleLoadedAt) / 1000);
}

export function formatSessionDuration(seconds = getSessionDurationSeconds()): string {
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  const s = seconds % 60;
  if (h > 0) return `${h}h ${m}m ${s}s`;
  if (m > 0) return `${m}m ${s}s`;
  return `${s}s`;
}

function describeArgument(arg: unknown): string {
  if (arg instanceof Error)
    return arg.stack ? `${arg.name}: ${arg.message}\n${arg.stack}` : `${arg.name}: ${arg.message}`;
  if (typeof arg === 'object') {
    try {
      const json = JSON.stringify(arg, null, 2);
      return json === undefined ? String(arg) : json;
    } catch {
      return String(arg);
    }
  }
  return String(arg);
}

export function installConsoleCapture(): void {
  if (captureInstalled) return;
  captureInstalled = true;
  if (isDesktopHost()) nativeLog = hostLog;
  const kept4: Record<SessionLogLevel, ConsoleFn> = {
    log: console.log.bind(console),
    info: console.info.bind(console),
    warn: console.warn.bind(console),
    error: console.error.bind(console),
  };
  keptConsole = kept4;
  for (const level of ['log', 'info', 'warn', 'error'] as const) {
    const kept = kept4[level];
    console[level] = (...args: unknown[]) => {
      kept(...args);
      let message: string;
      try {
        message = args.map(describeArgument).join(' ');
      } catch {
        message = args.map((a) => String(a)).join(' ');
      }
      addEntry(level, message);
      if (level === 'warn' || level === 'error') forwardToNativeLog(level, message);
    };
  }
}

// For tests: the native log sink and a clean ring.
export function setNativeLogSinkForTests(sink: typeof nativeLog): void {
  nativeLog = sink;
}

export function clearSessionLogForTests(): void {
  ring.length = 0;
}

// ---- dated native log files ----

// The host sets a full log aside as "session_<yyyy-mm-dd>_<hh-mm-ss>.log"; the day in
// that name is what the seven-day export and purge go by.
const DATED_LOG = /^session_(\d{4})-(\d{2})-(\d{2})_\d{2}-\d{2}-\d{2}\.log$/;

function datedFileTime(name: string): number | null {
  const m = DATED_LOG.exec(name);
  if (!m) return null;
  return Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
}

// The present moment moved back by whole calendar days (local calendar).
export function logCutoff(days: number, now = new Date()): number {
  const cut = new Date(now.getTime());
  cut.setDate(cut.getDate() - days);
  return cut.getTime();
}

export type LogFileDecision = 'current' | 'keep' | 'old' | 'other';

export function classifyLogFile(name: string, cutoff: number): LogFileDecision {
  if (name === 'session.log') return 'current';
  const t = datedFileTime(name);
  if (t === null) return 'other';
  return t < cutoff ? 'old' : 'keep';
}

async function listLogFolder(): Promise<{ dir: string; names: string[] }> {
  const dir = await resolveDirectory('appLog');
  const entries = await hostFs.readDir(dir);
  return { dir, names: entries.map((e) => e.name) };
}

export async function loadPreviousSessionLogs(
  days = 7,
): Promise<{ filename: string; content: string }[]> {
  if (!isDesktopHost()) return [];
  try {
    let listing: { dir: string; names: string[] };
    try {
      listing = await listLogFolder();
    } catch (error) {
      console.warn('[SessionLogger] Failed to read log directory:', error);
      return [];
    }
    const cutoff = logCutoff(days);
    const wanted = listing.names
      .filter((n) => {
        const d = classifyLogFile(n, cutoff);
        return d === 'current' || d === 'keep';
      })
      .sort((a, b) => (a === 'session.log' ? -1 : b === 'session.log' ? 1 : a.localeCompare(b)));
    const out: { filename: string; content: string }[] = [];
    for (const name of wanted) {
      try {
        out.push({ filename: name, content: await hostFs.readTextFile(`${listing.dir}/${name}`) });
      } catch (error) {
        console.warn(`[SessionLogger] Failed to read log file ${name}:`, error);
      }
    }
    return out;
  } catch (error) {
    console.warn('[SessionLogger] Failed to load previous session logs:', error);
    return [];
  }
}

export async function purgeOldSessionLogs(days = 7): Promise<void> {
  if (!isDesktopHost()) return;
  try {
    const { dir, names } = await listLogFolder();
    const cutoff = logCutoff(days);
    for (const name of names) {
      if (classifyLogFile(name, cutoff) !== 'old') continue;
      await hostFs.remove(`${dir}/${name}`, { recursive: false }).catch(() => undefined);
    }
  } catch {
    // Purging is best effort.
  }
}
