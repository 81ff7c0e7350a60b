// The connection state every page reads, and the rules that classify a lost connection.
import { IDLE_CACHE_SYNC_PROGRESS, type CacheSyncProgress } from '../cache/SampleCacheSync';
import type { CacheStats } from '../cache/sampleCache';
import type { ConnectedDevice } from '../connection/ConnectedDevice';
import type { AvailableDevice } from '../midi/EPDevice';
import { errorKind } from '../../core/diagnostics/errors';

export interface DeviceConnectionState {
  isInitialized: boolean;
  isConnecting: boolean;
  isConnected: boolean;
  currentDevice: ConnectedDevice | null;
  availableDevices: AvailableDevice[];
  error: string | null;
  storageUsed: number | null;
  storageCapacity: number | null;
  storageFree: number | null;
  sampleCount: number | null;
  cacheSync: CacheSyncProgress;
  cacheStats: CacheStats | null;
  isMockMode: boolean;
}

/** The state after any full disconnect: nothing connected, no figures, the sync idle. */
export function disconnectedState(
  error: string | null,
): Omit<DeviceConnectionState, 'isInitialized' | 'availableDevices'> {
  return {
    isMockMode: false,
    isConnecting: false,
    isConnected: false,
    currentDevice: null,
    error,
    storageUsed: null,
    storageCapacity: null,
    storageFree: null,
    sampleCount: null,
    cacheSync: IDLE_CACHE_SYNC_PROGRESS,
    cacheStats: null,
  };
}

export const INITIAL_CONNECTION_STATE: DeviceConnectionState = {
  isInitialized: false,
  availableDevices: [],
  ...disconnectedState(null),
};

export const LOST_CONNECTION_TEXT =
  'Device communication lost. Please power cycle your device and reconnect.';

/** The device is gone or stopped answering: not connected, unplugged, or a request timed out. */
export function isConnectionError(error: unknown): boolean {
  return errorKind(error) === 'device-gone';
}

/** A port an automatic connect tried in vain, and why it failed. */
export interface FailedPort {
  name: string;
  reason: string;
}

/** What the user is told once every listed port was tried and none answered as a device. */
export function noDeviceAnsweredText(tried: readonly FailedPort[]): string {
  const named = tried.map((p) => `"${p.name}" (${p.reason})`);
  const list =
    named.length < 2 ? named.join('') : `${named.slice(0, -1).join(', ')} and ${named.at(-1)}`;
  const ports = tried.length === 1 ? 'the MIDI port' : `${tried.length} MIDI ports`;
  return `No device answered on ${ports} tried: ${list}. Check that your device is switched on and connected by USB; Tamblewick keeps trying.`;
}

/** Delay before the next automatic connect after `failures` failed attempts in a row. */
export function autoConnectBackoffMs(failures: number): number {
  if (failures <= 0) return 0;
  return Math.min(30_000, 1_000 * 2 ** (failures - 1));
}
