import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { appAnalytics, setAnalyticsAdapter } from '../../core/diagnostics/analytics';
import { createAnalyticsClient, installUncaughtErrorCapture } from './analyticsClient';
import type { CapturedEvent } from './analyticsTransport';
import { clearRedactedValuesForTests, redactReportText, registerRedactedValue } from './redact';
import { hasAcceptedTerms, markTermsAccepted, getTermsAcceptedAt } from './terms';
import type { TelemetrySettings } from './telemetrySettings';

function fakeSetup(stored: Partial<TelemetrySettings> | null = null) {
  const sent: CapturedEvent[] = [];
  let record: TelemetrySettings = {
    enabled: false,
    consentAskedAt: null,
    machineId: '',
    ...(stored ?? {}),
  };
  let ids = 0;
  const client = createAnalyticsClient({
    transport: { send: async (e) => void sent.push(e) },
    platformName: async () => 'windows',
    load: async () => ({ ...record }),
    save: async (s) => {
      record = { ...s };
    },
    newId: () => `machine-${++ids}`,
  });
  setAnalyticsAdapter(client);
  return { sent, client, record: () => record, idsMade: () => ids };
}

afterEach(() => setAnalyticsAdapter(null));

describe('consent matrix', () => {
  it('sends nothing before consent, everything after, and nothing once opted out', async () => {
    const { sent } = fakeSetup();
    await appAnalytics.trackAppOpened(true);
    await appAnalytics.trackError('import_failed', 'multisample_editor', { message: 'x' });
    await appAnalytics.trackNativePanic('boom', 'main', 1);
    await appAnalytics.trackLaunchRecovery(1, 'ok', 2);
    expect(sent).toEqual([]);

    await appAnalytics.setEnabled(true);
    await appAnalytics.trackPageViewed('settings');
    expect(sent.map((e) => e.event)).toEqual(['page_viewed']);
    expect(sent[0].properties).toMatchObject({
      page: 'settings',
      $app_version: expect.any(String),
      $os: 'windows',
    });
    expect(sent[0].distinctId).toBe('machine-1');

    await appAnalytics.setEnabled(false);
    await appAnalytics.trackPageViewed('home');
    await appAnalytics.trackError('export_failed', 'auto_sampler');
    expect(sent).toHaveLength(1);
  });

  it('a stored "enabled" without the moment of asking is no consent', async () => {
    const { sent } = fakeSetup({ enabled: true, consentAskedAt: null, machineId: 'm' });
    await appAnalytics.track('app_opened', { first_run: false });
    expect(sent).toEqual([]);
    expect((await appAnalytics.getSettings()).enabled).toBe(false);
  });

  it('stamps the first moment of asking once, even when declined first', async () => {
    const { record } = fakeSetup();
    await appAnalytics.setEnabled(false);
    const first = record().consentAskedAt;
    expect(first).not.toBeNull();
    expect(record().enabled).toBe(false);
    // A minute later, so a second stamp would differ from the first.
    vi.useFakeTimers({ toFake: ['Date'] });
    try {
      vi.setSystemTime(Date.now() + 60_000);
      await appAnalytics.setEnabled(true);
      expect(record().consentAskedAt).toBe(first);
      await appAnalytics.markConsentAsked();
      expect(record().consentAskedAt).toBe(first);
    } finally {
      vi.useRealTimers();
    }
  });

  it('creates the machine id once, even when asked twice at the same time', async () => {
    const { client, idsMade } = fakeSetup();
    const [a, b] = await Promise.all([client.initialize(), client.initialize()]).then(() =>
      Promise.all([client.getMachineId(), client.getMachineId()]),
    );
    expect(a).toBe(b);
    expect(idsMade()).toBe(1);
  });

  it('cuts a component stack to its first 2,000 characters', async () => {
    const { sent } = fakeSetup({ enabled: true, consentAskedAt: '2026-01-01T00:00:00Z' });
    await appAnalytics.trackError('render', 'boundary', {
      message: '',
      componentStack: 'x'.repeat(5000),
      currentView: '/settings',
    });
    expect(sent[0].event).toBe('$exception');
    expect((sent[0].properties.component_stack as string).length).toBe(2000);
    expect(sent[0].properties.message).toBe('render');
  });
});

describe('error report redaction', () => {
  beforeEach(() => clearRedactedValuesForTests());

  it.each([
    ['C:\\Users\\alice\\Music\\kick.wav not found', 'alice', 'Music'],
    ['ENOENT: open "/home/bob/samples/a.wav"', 'bob', 'samples'],
    ['at file:///Users/carol/app/index.js:10:5', 'carol', 'index.js'],
    ['share \\\\NAS\\dave\\loops failed', 'dave', 'loops'],
    ['device serial: EP133-XK99Z1 refused', 'XK99Z1', ''],
  ])('%s', async (text, secret, folder) => {
    const { sent } = fakeSetup({ enabled: true, consentAskedAt: '2026-01-01T00:00:00Z' });
    await appAnalytics.trackError('import_failed', 'multisample_editor', {
      message: text,
      stack: `Error: ${text}\n    at load (${text})`,
    });
    const props = JSON.stringify(sent[0].properties);
    expect(props).not.toContain(secret);
    if (folder) expect(props).not.toContain(folder);
  });

  it('removes a registered device serial wherever it appears and keeps web addresses', () => {
    registerRedactedValue('A1B2C3D4');
    expect(redactReportText('upload to A1B2C3D4 via https://example.org/x/y failed')).toBe(
      'upload to <redacted> via https://example.org/x/y failed',
    );
  });

  it('redacts uncaught page errors before they leave', async () => {
    const { sent, client } = fakeSetup({ enabled: true, consentAskedAt: '2026-01-01T00:00:00Z' });
    await client.initialize();
    const stop = installUncaughtErrorCapture(client);
    window.dispatchEvent(
      new ErrorEvent('error', { error: new Error('cannot read C:\\Users\\erin\\x.wav') }),
    );
    stop();
    // the report goes out on its own turn: awaited by its arrival, then read whole
    await vi.waitFor(() => expect(sent.map((e) => e.event)).toEqual(['$exception']));
    expect(sent[0].properties).toMatchObject({ message: 'cannot read <path>', module: 'uncaught' });
    expect(JSON.stringify(sent)).not.toContain('erin');
  });
});

describe('terms record', () => {
  beforeEach(() => localStorage.clear());
  it('is unaccepted until marked, then keeps the moment', async () => {
    expect(await hasAcceptedTerms()).toBe(false);
    expect(await getTermsAcceptedAt()).toBeNull();
    await markTermsAccepted(new Date('2026-03-04T05:06:07Z'));
    expect(await hasAcceptedTerms()).toBe(true);
    expect(await getTermsAcceptedAt()).toBe('2026-03-04T05:06:07.000Z');
  });
  it('a broken record counts as not accepted', async () => {
    localStorage.setItem('tamblewick_terms_accepted', '{oops');
    expect(await hasAcceptedTerms()).toBe(false);
  });
});
