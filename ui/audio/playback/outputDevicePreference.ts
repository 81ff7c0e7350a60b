// Where the chosen audio output device is remembered between runs. Injectable so the
// audio layer needs nothing from the foundation's preferences.

export const AUDIO_OUTPUT_STORAGE_KEY = 'tamblewick-audio-output';

export interface OutputDevicePreference {
  read(): string | null;
  write(deviceId: string): void;
  remove(): void;
}

/** localStorage under "tamblewick-audio-output"; storage faults are ignored. */
export const localStorageOutputDevicePreference: OutputDevicePreference = {
  read() {
    try {
      return globalThis.localStorage?.getItem(AUDIO_OUTPUT_STORAGE_KEY) ?? null;
    } catch {
      return null;
    }
  },
  write(deviceId) {
    try {
      globalThis.localStorage?.setItem(AUDIO_OUTPUT_STORAGE_KEY, deviceId);
    } catch {
      // storage unavailable: the choice lasts for this run only
    }
  },
  remove() {
    try {
      globalThis.localStorage?.removeItem(AUDIO_OUTPUT_STORAGE_KEY);
    } catch {
      // nothing stored to remove
    }
  },
};

/** Windows's "default" and "communications" ids mean the system default output. */
export function isWindowsPlatform(): boolean {
  const nav = globalThis.navigator as
    (Navigator & { userAgentData?: { platform?: string } }) | undefined;
  const platform = nav?.userAgentData?.platform ?? nav?.platform ?? '';
  return /^win/i.test(platform) || /Windows/.test(nav?.userAgent ?? '');
}
