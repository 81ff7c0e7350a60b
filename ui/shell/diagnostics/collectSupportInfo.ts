// Gathers everything the support export reports and hands the ZIP to the user.
import { appAnalytics } from '../../core/diagnostics/analytics';
import { getTermsAcceptedAt, hasAcceptedTerms } from '../analytics/terms';
import { shellIntegrations } from '../../core/registry';
import {
  formatSessionDuration,
  formatSessionLog,
  getSessionLogCount,
  isSessionLogVerbose,
  loadPreviousSessionLogs,
} from '../../core/diagnostics/sessionLog';
import { shareFile, type ShareResult } from '../../core/files/shareFile';
import { buildSupportZip, supportZipName, type SupportInfo } from './supportExport';

export interface SupportExportInput {
  appVersion: string;
  systemInfo: SupportInfo['system'];
  cacheStats: SupportInfo['cache'];
}

export async function collectSupportInfo(input: SupportExportInput): Promise<SupportInfo> {
  let machineId: string | null = null;
  let telemetry: SupportInfo['telemetry'] = 'Unknown';
  try {
    const s = await appAnalytics.getSettings();
    machineId = s.machineId || null;
    telemetry = s.enabled ? 'Enabled' : 'Disabled';
  } catch {
    telemetry = 'Unknown';
  }
  return {
    generatedAt: new Date().toISOString(),
    appVersion: input.appVersion,
    sessionDuration: formatSessionDuration(),
    verbose: isSessionLogVerbose(),
    machineId,
    telemetry,
    device: shellIntegrations.getDeviceIdentity?.() ?? null,
    termsAccepted: await hasAcceptedTerms(),
    termsAcceptedAt: await getTermsAcceptedAt(),
    system: input.systemInfo,
    cache: input.cacheStats,
    browser: {
      userAgent: navigator.userAgent,
      language: navigator.language,
      online: navigator.onLine,
    },
  };
}

export async function exportSupportZip(input: SupportExportInput): Promise<ShareResult> {
  const info = await collectSupportInfo(input);
  const zip = buildSupportZip(
    info,
    { count: getSessionLogCount(), duration: info.sessionDuration, log: formatSessionLog() },
    await loadPreviousSessionLogs(7),
  );
  return shareFile(zip, supportZipName(), [{ name: 'ZIP Archives', extensions: ['zip'] }]);
}
