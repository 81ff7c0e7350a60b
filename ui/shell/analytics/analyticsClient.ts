// The analytics client behind the `appAnalytics` facade: consent rules, the anonymous
// machine id and the hand-over to the transport. Nothing is sent before consent; the
// identity lives in memory only.
import type { AnalyticsAdapter, AnalyticsProperties } from '../../core/diagnostics/analytics';
import { APP_VERSION } from '../../core/settings/constants';
import { redactProperties, redactReportText } from './redact';
import {
  DEFAULT_TELEMETRY_SETTINGS,
  isConsented,
  loadTelemetrySettings,
  saveTelemetrySettings,
  type TelemetrySettings,
} from './telemetrySettings';
import type { AnalyticsTransport } from './analyticsTransport';

export interface AnalyticsClientDeps {
  transport: AnalyticsTransport | null;
  platformName: () => Promise<string>;
  load?: () => Promise<TelemetrySettings>;
  save?: (s: TelemetrySettings) => Promise<void>;
  newId?: () => string;
  now?: () => Date;
}

export interface ConsentControls {
  getSettings(): Promise<TelemetrySettings>;
  getMachineId(): Promise<string>;
  setEnabled(on: boolean): Promise<void>;
  markConsentAsked(): Promise<void>;
  distinctId(): string | null;
}

export type AnalyticsClient = AnalyticsAdapter & ConsentControls;

export function createAnalyticsClient(deps: AnalyticsClientDeps): AnalyticsClient {
  const load = deps.load ?? loadTelemetrySettings;
  const save = deps.save ?? saveTelemetrySettings;
  const newId = deps.newId ?? (() => crypto.randomUUID());
  const now = deps.now ?? (() => new Date());

  let settings: TelemetrySettings | null = null;
  let initialized = false;
  let optedIn = false;
  let pending: Promise<void> | null = null;
  let machineIdPending: Promise<string> | null = null;
  let superProperties: AnalyticsProperties = {};

  async function store(next: TelemetrySettings): Promise<void> {
    settings = next;
    await save(next);
  }

  async function getMachineId(): Promise<string> {
    if (!settings) settings = await load();
    if (settings.machineId) return settings.machineId;
    machineIdPending ??= (async () => {
      const id = newId();
      await store({ ...(settings ?? DEFAULT_TELEMETRY_SETTINGS), machineId: id });
      return id;
    })().finally(() => {
      machineIdPending = null;
    });
    return machineIdPending;
  }

  async function runInitialize(): Promise<void> {
    try {
      const loaded = await load();
      // An "enabled" that was never asked for does not count.
      settings = loaded.consentAskedAt ? loaded : { ...loaded, enabled: false };
      await getMachineId();
      let os = 'unknown';
      try {
        os = await deps.platformName();
      } catch {
        os = 'unknown';
      }
      superProperties = { $app_version: APP_VERSION, $os: os };
      optedIn = isConsented(settings);
      initialized = true;
    } catch (error) {
      console.error('Failed to initialize analytics:', error);
    }
  }

  function initialize(): Promise<void> {
    if (initialized) return Promise.resolve();
    pending ??= runInitialize().finally(() => {
      pending = null;
    });
    return pending;
  }

  async function send(event: string, properties: AnalyticsProperties): Promise<void> {
    if (!initialized || !optedIn || !deps.transport || !settings) return;
    await deps.transport.send({
      event,
      distinctId: settings.machineId,
      properties: { ...superProperties, ...properties },
      timestamp: now().toISOString(),
    });
  }

  return {
    initialize,
    isInitialized: () => initialized,
    hasConsent: () => optedIn && !!settings && isConsented(settings),
    capture: (event, properties) => send(event, properties),
    captureException: (name, properties) =>
      send('$exception', redactProperties({ ...properties, $exception_type: name })),

    async getSettings() {
      await initialize();
      return { ...(settings ?? DEFAULT_TELEMETRY_SETTINGS) };
    },
    getMachineId,
    async setEnabled(on) {
      await initialize();
      const current = settings ?? { ...DEFAULT_TELEMETRY_SETTINGS };
      await store({
        ...current,
        enabled: on,
        consentAskedAt: current.consentAskedAt ?? now().toISOString(),
      });
      optedIn = on;
    },
    async markConsentAsked() {
      await initialize();
      const current = settings ?? { ...DEFAULT_TELEMETRY_SETTINGS };
      if (current.consentAskedAt) return;
      await store({ ...current, consentAskedAt: now().toISOString() });
    },
    distinctId: () => (initialized && optedIn && settings ? settings.machineId : null),
  };
}

// Uncaught page errors go out as anonymous exception reports, only with consent.
export function installUncaughtErrorCapture(client: AnalyticsClient): () => void {
  const report = (error: unknown) => {
    if (!client.isInitialized() || !client.hasConsent()) return;
    const e = error instanceof Error ? error : new Error(String(error));
    void Promise.resolve(
      client.captureException(e.name || 'Error', {
        message: redactReportText(e.message),
        stack: e.stack,
        module: 'uncaught',
      }),
    ).catch(() => undefined);
  };
  const onError = (ev: ErrorEvent) => report(ev.error ?? ev.message);
  const onRejection = (ev: PromiseRejectionEvent) => report(ev.reason);
  window.addEventListener('error', onError);
  window.addEventListener('unhandledrejection', onRejection);
  return () => {
    window.removeEventListener('error', onError);
    window.removeEventListener('unhandledrejection', onRejection);
  };
}
