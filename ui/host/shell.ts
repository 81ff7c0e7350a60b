import { fetchByteAnswer } from './hostBytes';
import { invoke } from './bridge';
import type { ShellCommand } from './contract';

// The program's own commands.

export interface PanicRecord {
  message: string;
  thread: string;
  ts: number;
}

// What the native side found on a start after a crash; the fields are its own.
export interface RecoveryReport {
  healRung: unknown;
  outcome: unknown;
  phaseSchemaVersion: unknown;
}

/** A write the last run did not finish: its target kept what it held, its copy was removed. */
export interface InterruptedWrite {
  target: string;
  temporary: string;
  bytes: number;
  /** The target holds its earlier content (else it was a new file, never saved). */
  targetExists: boolean;
}

/** An end of the page's process this run; the page was loaded again unless `reloaded` is false. */
export interface PageRestart {
  window: string;
  status: 'normal' | 'abnormal' | 'crashed' | 'killed';
  exitCode: number;
  at: number;
  reloaded: boolean;
}

/** The whole file (at most 4 MiB) as byte values, fetched from the host's byte answer. */
export const readFileBytes = async (path: string): Promise<number[]> =>
  Array.from(await fetchByteAnswer(await invoke<unknown>('read_file_bytes', { path })));
export const readNativePanics = () => invoke<PanicRecord[]>('read_native_panics');
export const clearNativePanics = () => invoke<null>('clear_native_panics');
export const openMicrophoneSettings = () => invoke<null>('open_microphone_settings');
export const reportStartupPhase = (phase: string) =>
  invoke<null>('report_startup_phase', { phase });
export const reportStartupHazardsSettled = () => invoke<null>('report_startup_hazards_settled');
export const takeRecoveryReport = () => invoke<RecoveryReport | null>('take_recovery_report');
/** The unfinished writes the program removed at this start; answered once. */
export const takeInterruptedWrites = () => invoke<InterruptedWrite[]>('take_interrupted_writes');
/** The ends of the page's process this run not yet told; answered once. */
export const takePageRestarts = () => invoke<PageRestart[]>('take_page_restarts');
/** Why this run keeps no record of saves under way (for the user); null when it keeps one. */
export const takeWriteJournalRefusal = () => invoke<string | null>('take_write_journal_refusal');

// The system share sheet of a mobile host; the desktop host refuses it.
export const shareFileNative = (file: { filename: string; dataBase64: string; mimeType: string }) =>
  invoke<null>('plugin:tw-share|share_file', { ...file });

// The stem service's commands; their arguments and results belong to that service.
export type StemsCommand = Extract<ShellCommand, `stems_${string}`>;

export const invokeStems = <T>(command: StemsCommand, args: Record<string, unknown> = {}) =>
  invoke<T>(command, args);
