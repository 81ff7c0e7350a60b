// The support export: one ZIP with a system summary, this session's log and the log
// files of the last seven days.
import { zipBytes } from '../../core';
import type { DeviceIdentity } from '../../core/registry';
import { formatBytes } from '../updates/whatsNew';

export interface SupportInfo {
  generatedAt: string;
  appVersion: string;
  sessionDuration: string;
  verbose: boolean;
  machineId: string | null;
  telemetry: 'Enabled' | 'Disabled' | 'Unknown';
  device: DeviceIdentity | null;
  termsAccepted: boolean;
  termsAcceptedAt: string | null;
  system: { platform: string; arch: string; osVersion: string };
  cache: { cachedCount: number; cachedSize: number };
  browser: { userAgent: string; language: string; online: boolean };
}

const orNa = (v: string | null | undefined) => (v ? v : 'N/A');

function deviceLines(d: SupportInfo['device']): string[] {
  if (!d) return ['Device: Not connected'];
  return [
    `Device: ${d.product || 'Unknown'}`,
    `Serial: ${orNa(d.serial)}`,
    `Firmware: v${d.osVersion || d.softwareVersion || 'N/A'}`,
    `SKU: ${orNa(d.sku)}`,
  ];
}

export function buildSupportInfoText(i: SupportInfo): string {
  return [
    '=== Tamblewick Support Log ===',
    `Generated: ${i.generatedAt}`,
    '',
    '--- Application Info ---',
    `Version: ${i.appVersion}`,
    'Product: Tamblewick',
    `Session Duration: ${i.sessionDuration}`,
    `Verbose Logging: ${i.verbose ? 'Enabled' : 'Disabled'}`,
    '',
    '--- Analytics Correlation ---',
    `Machine ID: ${orNa(i.machineId)}`,
    `Telemetry: ${i.telemetry}`,
    '',
    '--- Connected Device ---',
    ...deviceLines(i.device),
    '',
    '--- Legal Acceptance ---',
    `Terms of Service Accepted: ${i.termsAccepted ? 'Yes' : 'No'}`,
    `ToS Acceptance Date: ${orNa(i.termsAcceptedAt)}`,
    '',
    '--- System Info ---',
    `Platform: ${i.system.platform}`,
    `Architecture: ${i.system.arch}`,
    `OS Version: ${i.system.osVersion}`,
    '',
    '--- Cache Statistics ---',
    `Cached Samples: ${i.cache.cachedCount}`,
    `Cache Size: ${formatBytes(i.cache.cachedSize)}`,
    '',
    '--- Browser Info ---',
    `User Agent: ${i.browser.userAgent}`,
    `Language: ${i.browser.language}`,
    `Online: ${i.browser.online}`,
    '',
    '--- Additional Notes ---',
    '(Add any relevant information about the issue you are experiencing)',
    '',
  ].join('\n');
}

export function buildCurrentSessionText(count: number, duration: string, log: string): string {
  return `=== Current Session (${count} entries, duration: ${duration}) ===\n\n${log}`;
}

export const supportZipName = (now = new Date()) =>
  `tamblewick-support-${now.toISOString().slice(0, 10)}.zip`;

// Earlier log files keep their own names; a name that tries to leave the archive's top
// level is reduced to its last segment.
const safeEntryName = (name: string) => name.split(/[\\/]/).pop() || 'log.txt';

export function buildSupportZip(
  info: SupportInfo,
  session: { count: number; duration: string; log: string },
  previousLogs: { filename: string; content: string }[],
): Uint8Array {
  const text = new TextEncoder();
  const files = new Map([
    ['support-info.txt', buildSupportInfoText(info)],
    ['current-session.log', buildCurrentSessionText(session.count, session.duration, session.log)],
  ]);
  for (const f of previousLogs) {
    const name = safeEntryName(f.filename);
    if (!files.has(name)) files.set(name, f.content);
  }
  return zipBytes(
    [...files].map(([name, content]) => ({ name, data: text.encode(content) })),
    { level: 6 },
  );
}
