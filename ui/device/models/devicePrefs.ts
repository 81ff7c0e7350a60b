// Small per-device preferences kept on this computer: a nickname per serial, and the
// model of the last real device connected (the start splash pictures it).

export interface DevicePrefs {
  nickname?: string;
}

export const DEVICE_PREFS_KEY = 'tamblewick_device_prefs_v1';
export const LAST_CONNECTED_MODEL_KEY = 'tamblewick_last_connected_model_v1';

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

function serialKey(serial: string | null | undefined): string {
  const trimmed = (serial ?? '').trim();
  return trimmed === '' ? 'unknown' : trimmed;
}

function readAll(store: Storage): Record<string, DevicePrefs> {
  try {
    const parsed: unknown = JSON.parse(store.getItem(DEVICE_PREFS_KEY) ?? '{}');
    return parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed)
      ? (parsed as Record<string, DevicePrefs>)
      : {};
  } catch {
    return {};
  }
}

export function getDevicePrefs(serial: string | null | undefined): DevicePrefs {
  const store = storage();
  if (!store) return {};
  const entry = readAll(store)[serialKey(serial)];
  return entry !== null && typeof entry === 'object' ? { ...entry } : {};
}

export function setDeviceNickname(serial: string | null | undefined, nickname: string): void {
  const store = storage();
  if (!store) return;
  try {
    const all = readAll(store);
    const key = serialKey(serial);
    const entry: DevicePrefs = { ...(all[key] ?? {}) };
    const trimmed = nickname.trim();
    if (trimmed === '') delete entry.nickname;
    else entry.nickname = trimmed;
    all[key] = entry;
    store.setItem(DEVICE_PREFS_KEY, JSON.stringify(all));
  } catch {
    // A full or blocked storage only loses the nickname.
  }
}

export function getLastConnectedModel(): string | null {
  try {
    return storage()?.getItem(LAST_CONNECTED_MODEL_KEY) ?? null;
  } catch {
    return null;
  }
}

export function setLastConnectedModel(text: string | null | undefined): void {
  const trimmed = (text ?? '').trim();
  if (trimmed === '') return;
  try {
    storage()?.setItem(LAST_CONNECTED_MODEL_KEY, trimmed);
  } catch {
    // Not remembering the model only changes the splash picture.
  }
}
