import type { EPDevice } from '../midi/EPDevice';
import type { GreetingInfo } from '../protocol/parsers';

/** The device a connection talks to, with what it told about itself in its greeting. */
export type ConnectedDevice = EPDevice & GreetingInfo;

export interface DownloadResult {
  data: Uint8Array;
  filename: string;
  size: number;
}

export interface StorageInfo {
  maxCapacity: number;
  freeSpace: number;
  usedSpace: number;
}

export type ProgressCallback = (done: number, total: number) => void;

/** What the multi-request sequences need of the connection that runs them. */
export interface DeviceLink {
  request(payload: Uint8Array, options?: { session2Override?: number }): Promise<Uint8Array>;
  readonly chunkSize: number;
  initializeFileSession(): Promise<void>;
  readonly operationMutex: import('../sysex/PromiseMutex').PromiseMutex;
  /** The device on the other end, when known: a refusal names what its model does not take. */
  readonly currentDevice?: { product?: string; sku?: string } | null;
}
