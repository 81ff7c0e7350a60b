import { useEffect } from 'react';
import { isDesktopHost, listen, nativeLog, windowAction, windowFlag } from '../../host';
import { appAnalytics } from '../../core/diagnostics/analytics';
import { hasAcceptedTerms } from '../analytics/terms';
import { setBetaTester } from '../../core/settings/featureFlags';
import { getBetaTesterMode, setVerboseLogging } from '../../core/settings/preferences';
import { purgeOldSessionLogs, sessionLog } from '../../core/diagnostics/sessionLog';
import { cleanupOldSessions } from '../../core/sessions/sessionStore';
import {
  reportNativePanics,
  reportStartupHazardsSettled,
  reportStartupPhase,
  takeRecoveryReport,
} from '../../core/startup/startupReports';
import { runStorageMigration } from '../../core/startup/storageMigration';
import { runStartupSweeps } from '../../core/startup/startupSweeps';
import { takePageRestartNotice } from '../../core/startup/pageRestarts';
import { notifications } from '@mantine/notifications';
import { installAudioUnlockOnFirstGesture } from './audioUnlock';

const preventDefault = (e: Event) => e.preventDefault();

/** After the migration: what an earlier run left half-written is swept, and the user told. */
async function showSweepResults(): Promise<void> {
  const lines = await runStartupSweeps();
  if (lines.length === 0) return;
  notifications.show({
    color: 'yellow',
    title: 'Unfinished work from the last session',
    message: lines.join('\n'),
    autoClose: false,
    style: { whiteSpace: 'pre-line' },
  });
}

/** A page loaded again after its process ended says so. */
async function showPageRestart(): Promise<void> {
  const notice = await takePageRestartNotice();
  if (!notice) return;
  notifications.show({ ...notice, id: 'page-restarted', color: 'orange', autoClose: false });
}

// The mount-time duties of the root component that need no rendering state.
export function useStartupDuties(applyBeta: (on: boolean) => void): void {
  useEffect(() => {
    reportStartupPhase('react.committed');
    showPageRestart().catch((error) => console.warn('Reading the page restarts failed:', error));
    void Promise.allSettled([
      runStorageMigration().then(showSweepResults),
      cleanupOldSessions(),
    ]).then(() => {
      // A line that says the start-up's own lines are all written (the log keeps their order).
      sessionLog('info', '[Startup] Start-up work settled');
      reportStartupHazardsSettled();
    });

    document.addEventListener('dragover', preventDefault);
    document.addEventListener('drop', preventDefault);

    void purgeOldSessionLogs(7);
    setVerboseLogging(false).catch(() => undefined);
    getBetaTesterMode()
      .then((on) => {
        if (on) {
          setBetaTester(true);
          applyBeta(true);
        }
      })
      .catch((error) => console.warn('Reading beta-tester mode failed:', error));

    const stopAudioUnlock = installAudioUnlockOnFirstGesture();
    const unlisten: (() => void)[] = [];
    if (isDesktopHost()) {
      unlisten.push(
        listen<{ message?: string }>('systemTray', (e) => {
          if (e.payload?.message) nativeLog('info', e.payload.message).catch(() => undefined);
        }),
        listen('newInstance', () => {
          void (async () => {
            if (!(await windowFlag('is_visible'))) await windowAction('show');
            if (await windowFlag('is_minimized')) {
              await windowAction('unminimize');
              await windowAction('set_focus');
            }
          })().catch(() => undefined);
        }),
      );
    }
    return () => {
      document.removeEventListener('dragover', preventDefault);
      document.removeEventListener('drop', preventDefault);
      stopAudioUnlock();
      unlisten.forEach((u) => u());
    };
    // Mount-time only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
}

let openedLogged = false;

// The analytics and first-run step; answers whether the terms of use are accepted
// (null when the step failed).
export async function runAnalyticsStep(): Promise<boolean | null> {
  try {
    await appAnalytics.initialize();
    const accepted = await hasAcceptedTerms();
    if (openedLogged) return accepted;
    openedLogged = true;
    const firstRun = !accepted;
    sessionLog('info', `App opened (first run: ${firstRun})`);
    void appAnalytics.trackAppOpened(firstRun);
    void reportNativePanics();
    const report = await takeRecoveryReport();
    if (report) {
      sessionLog(
        'warn',
        `[Recovery] Launch heal ran: rung ${String(report.healRung)} (${String(report.outcome)})`,
      );
      void appAnalytics.trackLaunchRecovery(
        report.healRung,
        report.outcome,
        report.phaseSchemaVersion,
      );
    }
    return accepted;
  } catch (error) {
    console.warn('Analytics initialization failed:', error);
    return null;
  }
}
