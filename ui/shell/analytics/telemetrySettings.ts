// The stored analytics choice: one record in the host's key-value store (a JSON value
// in localStorage outside the host).
import { isDesktopHost, storeGet, storeSave, storeSet } from '../../host';

export interface TelemetrySettings {
  enabled: boolean;
  consentAskedAt: string | null;
  machineId: string;
}

export const DEFAULT_TELEMETRY_SETTINGS: Readonly<TelemetrySettings> = Object.freeze({
  enabled: false,
  consentAskedAt: null,
  machineId: '',
});

export const TELEMETRY_STORE_FILE = 'telemetry.dat';
export const TELEMETRY_STORE_KEY = 'settings';
export const BROWSER_TELEMETRY_KEY = 'tamblewick_telemetry';

function normalise(raw: unknown): TelemetrySettings {
  const r = (raw && typeof raw === 'object' ? raw : {}) as Partial<TelemetrySettings>;
  return {
    enabled: r.enabled === true,
    consentAskedAt: typeof r.consentAskedAt === 'string' ? r.consentAskedAt : null,
    machineId: typeof r.machineId === 'string' ? r.machineId : '',
  };
}

export async function loadTelemetrySettings(): Promise<TelemetrySettings> {
  try {
    if (isDesktopHost()) {
      return normalise(await storeGet(TELEMETRY_STORE_FILE, TELEMETRY_STORE_KEY));
    }
    const text = localStorage.getItem(BROWSER_TELEMETRY_KEY);
    return normalise(text ? JSON.parse(text) : null);
  } catch (error) {
    console.error('Failed to load telemetry settings:', error);
    return { ...DEFAULT_TELEMETRY_SETTINGS };
  }
}

export async function saveTelemetrySettings(settings: TelemetrySettings): Promise<void> {
  try {
    if (isDesktopHost()) {
      await storeSet(TELEMETRY_STORE_FILE, TELEMETRY_STORE_KEY, settings);
      await storeSave(TELEMETRY_STORE_FILE);
    } else {
      localStorage.setItem(BROWSER_TELEMETRY_KEY, JSON.stringify(settings));
    }
  } catch (error) {
    console.error('Failed to save telemetry settings:', error);
  }
}

// Consent exists only when the user was asked and said yes.
export const isConsented = (s: TelemetrySettings) => s.enabled && s.consentAskedAt !== null;
