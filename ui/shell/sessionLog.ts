// The UI's own record of the current run: a ring of the newest entries, kept in memory.

export type SessionLogLevel = 'log' | 'info' | 'warn' | 'error';

export interface SessionLogEntry {
  timestamp: string;
  level: SessionLogLevel;
  message: string;
}

const NORMAL_CAPACITY = 2000;
const VERBOSE_CAPACITY = 5000;

let capacity = NORMAL_CAPACITY;
let verbose = false;
const ring: SessionLogEntry[] = [];

export function sessionLog(level: SessionLogLevel, message: string): void {
  ring.push({ timestamp: new Date().toISOString(), level, message });
  if (ring.length > capacity) ring.splice(0, ring.length - capacity);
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
  capacity = on ? VERBOSE_CAPACITY : NORMAL_CAPACITY;
  if (ring.length > capacity) ring.splice(0, ring.length - capacity);
}

export function formatSessionLog(): string {
  if (ring.length === 0) return '(No logs captured this session)';
  return ring
    .map((e) => `${e.timestamp} ${`[${e.level.toUpperCase()}]`.padEnd(7)} ${e.message}`)
    .join('\n');
}
