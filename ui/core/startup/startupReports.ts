// The UI's start-up reports to the native side. All are silent outside the host.
import {
  clearNativePanics,
  isDesktopHost,
  readNativePanics,
  reportStartupHazardsSettled as sendHazardsSettled,
  reportStartupPhase as sendStartupPhase,
  takeRecoveryReport as takeNativeRecoveryReport,
  type RecoveryReport,
} from '../../host';
import { appAnalytics } from '../diagnostics/analytics';
import { sessionLog } from '../diagnostics/sessionLog';

export type StartupPhase =
  | 'main.started'
  | 'react.committed'
  | 'migration.projects.scan'
  | 'migration.packs.scan'
  | 'migration.settled';

export function reportStartupPhase(phase: StartupPhase): void {
  if (isDesktopHost()) sendStartupPhase(phase).catch(() => undefined);
}

export function reportStartupHazardsSettled(): void {
  if (isDesktopHost()) sendHazardsSettled().catch(() => undefined);
}

export async function takeRecoveryReport(): Promise<RecoveryReport | null> {
  if (!isDesktopHost()) return null;
  try {
    return (await takeNativeRecoveryReport()) ?? null;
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
    const records = (await readNativePanics()) ?? [];
    if (records.length > 0) {
      sessionLog('warn', `Found ${records.length} native panic(s) from previous runs`);
      for (const r of records.slice(-5))
        await appAnalytics.trackNativePanic(r.message, r.thread, r.ts);
    }
  } catch {
    // Reading or sending failed; the log is still cleared below.
  } finally {
    await clearNativePanics().catch(() => undefined);
  }
}

export function resetStartupReportsForTests(): void {
  panicsReported = false;
}
