import { strFromU8, unzipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import {
  buildSupportInfoText,
  buildSupportZip,
  supportZipName,
  type SupportInfo,
} from './supportExport';

const info = (over: Partial<SupportInfo> = {}): SupportInfo => ({
  generatedAt: '2026-12-16T10:00:00.000Z',
  appVersion: '1.6.0',
  sessionDuration: '5m 3s',
  verbose: false,
  machineId: 'abc-123',
  telemetry: 'Enabled',
  device: null,
  termsAccepted: true,
  termsAcceptedAt: '2026-12-01T09:00:00.000Z',
  system: { platform: 'windows', arch: 'x86_64', osVersion: '10.0.22631' },
  cache: { cachedCount: 12, cachedSize: 1536 },
  browser: { userAgent: 'UA', language: 'en-GB', online: true },
  ...over,
});

describe('support export', () => {
  it('holds the summary, this session and every earlier log under its own name', () => {
    const zip = buildSupportZip(
      info(),
      { count: 2, duration: '5m 3s', log: 'line one\nline two' },
      [
        { filename: 'session.log', content: 'today' },
        { filename: 'session-2026-12-15.log', content: 'yesterday' },
        { filename: '../../escape.log', content: 'x' },
      ],
    );
    const files = unzipSync(zip);
    expect(Object.keys(files).sort()).toEqual([
      'current-session.log',
      'escape.log',
      'session-2026-12-15.log',
      'session.log',
      'support-info.txt',
    ]);
    expect(strFromU8(files['current-session.log'])).toBe(
      '=== Current Session (2 entries, duration: 5m 3s) ===\n\nline one\nline two',
    );
    expect(strFromU8(files['session-2026-12-15.log'])).toBe('yesterday');
    const text = strFromU8(files['support-info.txt']);
    expect(
      text.startsWith('=== Tamblewick Support Log ===\nGenerated: 2026-12-16T10:00:00.000Z\n\n'),
    ).toBe(true);
    expect(text).toContain('Machine ID: abc-123\nTelemetry: Enabled\n');
    expect(text).toContain('--- Connected Device ---\nDevice: Not connected\n\n');
    expect(text).toContain('Cached Samples: 12\nCache Size: 1.5 KB\n');
    expect(text).toContain('ToS Acceptance Date: 2026-12-01T09:00:00.000Z');
    expect(
      text.endsWith('(Add any relevant information about the issue you are experiencing)\n'),
    ).toBe(true);
  });

  it.each([
    [
      { product: 'EP-133', serial: 'S1', osVersion: '2.0.1', softwareVersion: '1.9', sku: 'TE1' },
      'Device: EP-133\nSerial: S1\nFirmware: v2.0.1\nSKU: TE1',
    ],
    [
      { product: '', serial: '', osVersion: '', softwareVersion: '', sku: '' },
      'Device: Unknown\nSerial: N/A\nFirmware: vN/A\nSKU: N/A',
    ],
    [
      { product: 'EP-40', serial: 'S2', osVersion: '', softwareVersion: '1.2.3', sku: '' },
      'Firmware: v1.2.3',
    ],
  ])('device lines %#', (device, lines) => {
    expect(buildSupportInfoText(info({ device }))).toContain(lines);
  });

  it('reads unknown telemetry and no machine id plainly, and names the ZIP by UTC date', () => {
    const text = buildSupportInfoText(
      info({ machineId: null, telemetry: 'Unknown', termsAccepted: false, termsAcceptedAt: null }),
    );
    expect(text).toContain('Machine ID: N/A\nTelemetry: Unknown');
    expect(text).toContain('Terms of Service Accepted: No\nToS Acceptance Date: N/A');
    expect(supportZipName(new Date('2026-12-31T23:30:00-05:00'))).toBe(
      'tamblewick-support-2027-01-01.zip',
    );
  });
});
