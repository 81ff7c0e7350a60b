// The UI's start-up reports to the native side. All are silent outside the host.
import { invoke, isDesktopHost } from '../../host';
import { appAnalytics } from '../analytics';
import { sessionLog } from '../sessionLog';

export type StartupPhase =
  | 'main.started'
  | 'react.committed'
  | 'migration.projects.scan'
  | 'migration.packs.scan'
  | 'migration.settled';

export interface RecoveryReport {
  healRung: unknown;
  outcome: unknown;
  phaseSchemaVersion: unknown;
}

export interface PanicRecord {
  message: string;
  thread: string;
  ts: number;
}

function send(name: string, args?: Record<string, unknown>): void {
  if (!isDesktopHost()) return;
  invoke(name, args).catch(() => undefined);
}

export function reportStartupPhase(phase: StartupPhase): void {
  send('report_startup_phase', { phase });
}

export function reportStartupHazardsSettled(): void {
  send('report_startup_hazards_settled');
}

export async function takeRecoveryReport(): Promise<RecoveryReport | null> {
  if (!isDesktopHost()) return null;
  try {
    return (await invoke<RecoveryReport | null>('take_recovery_report')) ?? null;
  } catch {
    return null;
  }
}

let panicsReported = false;

// Offers the panic records of earlier runs to analytics (the last five, oldest first),
// then clears the native panic log whatever happened, so each record is offered once.
export async function reportNativePanics(): Promise<void> {
  if (!isDesktopHost() || panicsReported) return;
  panicsReported = true;
  try {
    const records = (await invoke<PanicRecord[]>('read_native_panics')) ?? [];
    if (records.length > 0) {
      sessionLog('warn', `Found ${records.length} native panic(s) from previous runs`);
      for (const r of records.slice(-5))
        await appAnalytics.trackNativePanic(r.message, r.thread, r.ts);
    }
  } catch {
    // Reading or sending failed; the log is still cleared below.
  } finally {
    await invoke('clear_native_panics').catch(() => undefined);
  }
}

export function resetStartupReportsForTests(): void {
  panicsReported = false;
}
