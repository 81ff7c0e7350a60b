// The user's preferences and the other small records of "preferences.dat".
// Inside the native host every field lives under its own key of the host's store;
// in a plain browser the preferences are one JSON record in localStorage.
import { isDesktopHost, storeDelete, storeGet, storeKeys, storeSave, storeSet } from '../../host';

export interface Preferences {
  autoCheckForUpdates: boolean;
  autoSamplerAudioInputDeviceId: string | null;
  autoSamplerMidiOutputDeviceId: string | null;
  autoSamplerMidiChannel: number;
  autoSamplerVelocity: number;
  autoSamplerNormalizeEnabled: boolean;
  autoSamplerNormalizeLevel: number;
  autoSamplerTrimSilenceEnabled: boolean;
  autoSamplerTrimSilenceThreshold: number;
  autoSamplerOutputSampleRate: number;
  autoSamplerOutputChannels: number;
  autoSamplerInputGain: number;
  recycleBinRetentionDays: number;
  autoPreviewOnSelect: boolean;
  fileManagerTabNames: Record<string, unknown>;
  backupReminderEnabled: boolean;
  verboseLogging: boolean;
  betaTesterMode: boolean;
}

export const DEFAULT_PREFERENCES: Readonly<Preferences> = Object.freeze({
  autoCheckForUpdates: true,
  autoSamplerAudioInputDeviceId: null,
  autoSamplerMidiOutputDeviceId: null,
  autoSamplerMidiChannel: 1,
  autoSamplerVelocity: 100,
  autoSamplerNormalizeEnabled: true,
  autoSamplerNormalizeLevel: -6,
  autoSamplerTrimSilenceEnabled: true,
  autoSamplerTrimSilenceThreshold: -60,
  autoSamplerOutputSampleRate: 22050,
  autoSamplerOutputChannels: 1,
  autoSamplerInputGain: 1,
  recycleBinRetentionDays: 30,
  autoPreviewOnSelect: true,
  fileManagerTabNames: {},
  backupReminderEnabled: true,
  verboseLogging: false,
  betaTesterMode: false,
});

export const PREFERENCE_STORE_KEYS: Record<keyof Preferences, string> = {
  autoCheckForUpdates: 'auto_check_updates',
  autoSamplerAudioInputDeviceId: 'auto_sampler_audio_input_device_id',
  autoSamplerMidiOutputDeviceId: 'auto_sampler_midi_output_device_id',
  autoSamplerMidiChannel: 'auto_sampler_midi_channel',
  autoSamplerVelocity: 'auto_sampler_velocity',
  autoSamplerNormalizeEnabled: 'auto_sampler_normalize_enabled',
  autoSamplerNormalizeLevel: 'auto_sampler_normalize_level',
  autoSamplerTrimSilenceEnabled: 'auto_sampler_trim_silence_enabled',
  autoSamplerTrimSilenceThreshold: 'auto_sampler_trim_silence_threshold',
  autoSamplerOutputSampleRate: 'auto_sampler_output_sample_rate',
  autoSamplerOutputChannels: 'auto_sampler_output_channels',
  autoSamplerInputGain: 'auto_sampler_input_gain',
  recycleBinRetentionDays: 'recycle_bin_retention_days',
  autoPreviewOnSelect: 'auto_preview_on_select',
  fileManagerTabNames: 'file_manager_tab_names',
  backupReminderEnabled: 'backup_reminder_enabled',
  verboseLogging: 'verbose_logging',
  betaTesterMode: 'beta_tester_mode',
};

export const PREFERENCES_STORE_FILE = 'preferences.dat';
export const BROWSER_PREFERENCES_KEY = 'tamblewick_preferences';

const FIELDS = Object.keys(PREFERENCE_STORE_KEYS) as (keyof Preferences)[];

function withDefaults(values: Partial<Record<keyof Preferences, unknown>>): Preferences {
  const out = { ...DEFAULT_PREFERENCES, fileManagerTabNames: {} } as Record<string, unknown>;
  for (const field of FIELDS) {
    const v = values[field];
    if (v !== undefined && v !== null) out[field] = v;
  }
  return out as unknown as Preferences;
}

async function readAll(): Promise<Preferences> {
  if (isDesktopHost()) {
    const values: Partial<Record<keyof Preferences, unknown>> = {};
    for (const field of FIELDS)
      values[field] = await storeGet(PREFERENCES_STORE_FILE, PREFERENCE_STORE_KEYS[field]);
    return withDefaults(values);
  }
  const text = localStorage.getItem(BROWSER_PREFERENCES_KEY);
  return withDefaults(text ? (JSON.parse(text) as Partial<Preferences>) : {});
}

async function writeAll(prefs: Preferences): Promise<void> {
  if (isDesktopHost()) {
    for (const field of FIELDS)
      await storeSet(PREFERENCES_STORE_FILE, PREFERENCE_STORE_KEYS[field], prefs[field]);
    await storeSave(PREFERENCES_STORE_FILE);
    return;
  }
  localStorage.setItem(BROWSER_PREFERENCES_KEY, JSON.stringify(prefs));
}

export async function loadPreferences(): Promise<Preferences> {
  try {
    return await readAll();
  } catch (error) {
    console.error('Failed to load preferences:', error);
    return withDefaults({});
  }
}

export async function savePreferences(preferences: Preferences): Promise<void> {
  try {
    await writeAll(preferences);
  } catch (error) {
    console.error('Failed to save preferences:', error);
    throw error;
  }
}

// Read-change-write of the whole record; overlapping setters run one after another
// so that none loses the other's change.
let updateChain: Promise<unknown> = Promise.resolve();

export function updatePreferences(change: Partial<Preferences>): Promise<void> {
  const step = updateChain.then(async () => {
    const current = await loadPreferences();
    const next = { ...current };
    for (const [k, v] of Object.entries(change))
      if (v !== undefined) (next as Record<string, unknown>)[k] = v;
    await savePreferences(next);
  });
  updateChain = step.catch(() => undefined);
  return step;
}

export const getAutoCheckForUpdates = async () => (await loadPreferences()).autoCheckForUpdates;
export const setAutoCheckForUpdates = (on: boolean) =>
  updatePreferences({ autoCheckForUpdates: on });
export const getRecycleBinRetentionDays = async () =>
  (await loadPreferences()).recycleBinRetentionDays;
export const setRecycleBinRetentionDays = (days: number) =>
  updatePreferences({ recycleBinRetentionDays: days });
export const getBackupReminderEnabled = async () => (await loadPreferences()).backupReminderEnabled;
export const setBackupReminderEnabled = (on: boolean) =>
  updatePreferences({ backupReminderEnabled: on });
export const setVerboseLogging = (on: boolean) => updatePreferences({ verboseLogging: on });
export const getBetaTesterMode = async () => (await loadPreferences()).betaTesterMode;
export const setBetaTesterMode = (on: boolean) => updatePreferences({ betaTesterMode: on });

export interface AutoSamplerDevicePreferences {
  audioInputDeviceId: string | null;
  midiOutputDeviceId: string | null;
  midiChannel: number;
  velocity: number;
}

export interface AutoSamplerProcessingPreferences {
  normalizeEnabled: boolean;
  normalizeLevel: number;
  trimSilenceEnabled: boolean;
  trimSilenceThreshold: number;
  outputSampleRate: number;
  outputChannels: number;
  inputGain: number;
}

const DEVICE_FIELDS: Record<keyof AutoSamplerDevicePreferences, keyof Preferences> = {
  audioInputDeviceId: 'autoSamplerAudioInputDeviceId',
  midiOutputDeviceId: 'autoSamplerMidiOutputDeviceId',
  midiChannel: 'autoSamplerMidiChannel',
  velocity: 'autoSamplerVelocity',
};

const PROCESSING_FIELDS: Record<keyof AutoSamplerProcessingPreferences, keyof Preferences> = {
  normalizeEnabled: 'autoSamplerNormalizeEnabled',
  normalizeLevel: 'autoSamplerNormalizeLevel',
  trimSilenceEnabled: 'autoSamplerTrimSilenceEnabled',
  trimSilenceThreshold: 'autoSamplerTrimSilenceThreshold',
  outputSampleRate: 'autoSamplerOutputSampleRate',
  outputChannels: 'autoSamplerOutputChannels',
  inputGain: 'autoSamplerInputGain',
};

function pick<T>(prefs: Preferences, map: Record<string, keyof Preferences>): T {
  const out: Record<string, unknown> = {};
  for (const [name, field] of Object.entries(map)) out[name] = prefs[field];
  return out as T;
}

function toChange(
  partial: Record<string, unknown>,
  map: Record<string, keyof Preferences>,
): Partial<Preferences> {
  const change: Record<string, unknown> = {};
  for (const [name, field] of Object.entries(map))
    if (name in partial) change[field] = partial[name];
  return change as Partial<Preferences>;
}

export async function getAutoSamplerDevicePreferences(): Promise<AutoSamplerDevicePreferences> {
  return pick(await loadPreferences(), DEVICE_FIELDS);
}

export function setAutoSamplerDevicePreferences(
  partial: Partial<AutoSamplerDevicePreferences>,
): Promise<void> {
  return updatePreferences(toChange(partial, DEVICE_FIELDS));
}

export async function getAutoSamplerProcessingPreferences(): Promise<AutoSamplerProcessingPreferences> {
  return pick(await loadPreferences(), PROCESSING_FIELDS);
}

export function setAutoSamplerProcessingPreferences(
  partial: Partial<AutoSamplerProcessingPreferences>,
): Promise<void> {
  return updatePreferences(toChange(partial, PROCESSING_FIELDS));
}

// ---- other records of the same store ----

const EDITOR_DEFAULTS_KEY = 'sample_editor_defaults';
const TOUR_SEEN = 'tour_seen:';
const TOUR_DISMISSED = 'tour_dismissed_once:';
/** A tour the user walked (completed, or left past its first step): seen is not taken. */
const TOUR_TAKEN = 'tour_taken:';

async function getRecord<T>(key: string): Promise<T | null> {
  if (isDesktopHost())
    return ((await storeGet<T>(PREFERENCES_STORE_FILE, key)) ?? null) as T | null;
  const text = localStorage.getItem(key);
  return text === null ? null : (JSON.parse(text) as T);
}

async function setRecord(key: string, value: unknown): Promise<void> {
  if (isDesktopHost()) {
    await storeSet(PREFERENCES_STORE_FILE, key, value);
    await storeSave(PREFERENCES_STORE_FILE);
    return;
  }
  localStorage.setItem(key, typeof value === 'string' ? value : JSON.stringify(value));
}

async function deleteRecords(keys: string[]): Promise<void> {
  if (isDesktopHost()) {
    for (const key of keys) await storeDelete(PREFERENCES_STORE_FILE, key);
    await storeSave(PREFERENCES_STORE_FILE);
    return;
  }
  for (const key of keys) localStorage.removeItem(key);
}

export async function loadEditorDefaults<T = unknown>(): Promise<T | null> {
  try {
    return await getRecord<T>(EDITOR_DEFAULTS_KEY);
  } catch (error) {
    console.error('Failed to load editor defaults:', error);
    return null;
  }
}

export async function saveEditorDefaults(defaults: unknown): Promise<void> {
  try {
    await setRecord(EDITOR_DEFAULTS_KEY, defaults);
  } catch (error) {
    console.error('Failed to save editor defaults:', error);
    throw error;
  }
}

export async function clearEditorDefaults(): Promise<void> {
  try {
    await deleteRecords([EDITOR_DEFAULTS_KEY]);
  } catch (error) {
    console.error('Failed to clear editor defaults:', error);
    throw error;
  }
}

async function readFlag(key: string): Promise<boolean> {
  try {
    if (isDesktopHost()) return (await storeGet(PREFERENCES_STORE_FILE, key)) === true;
    return localStorage.getItem(key) === 'true';
  } catch (error) {
    console.error('Failed to read tour flag:', error);
    return false;
  }
}

async function writeFlag(key: string): Promise<void> {
  try {
    await setRecord(key, isDesktopHost() ? true : 'true');
  } catch (error) {
    console.error('Failed to write tour flag:', error);
  }
}

export const hasSeenTour = (id: string) => readFlag(TOUR_SEEN + id);
export const markTourSeen = (id: string) => writeFlag(TOUR_SEEN + id);
export const wasTourDismissedOnce = (id: string) => readFlag(TOUR_DISMISSED + id);
export const markTourDismissedOnce = (id: string) => writeFlag(TOUR_DISMISSED + id);
export const hasTakenTour = (id: string) => readFlag(TOUR_TAKEN + id);
export const markTourTaken = (id: string) => writeFlag(TOUR_TAKEN + id);

export async function resetTourFlags(): Promise<void> {
  try {
    const isTourKey = (k: string) => k.startsWith(TOUR_SEEN) || k.startsWith(TOUR_DISMISSED);
    if (isDesktopHost()) {
      await deleteRecords((await storeKeys(PREFERENCES_STORE_FILE)).filter(isTourKey));
    } else {
      const keys: string[] = [];
      for (let i = 0; i < localStorage.length; i++) {
        const k = localStorage.key(i);
        if (k && isTourKey(k)) keys.push(k);
      }
      await deleteRecords(keys);
    }
  } catch (error) {
    console.error('Failed to reset tours:', error);
  }
}
