// Who the app is at the sharing service, and where the service lives (a setting).
import { getEndpoint } from '../../core';

export interface NetworkConfig {
  appId: string;
  scheme: string;
  baseUrl?: string;
}

export const NETWORK_APP_ID = 'tamblewick';
export const NETWORK_SCHEME = 'tamblewick';

export type FetchFn = (url: string, init?: RequestInit) => Promise<Response>;

export const pageFetch: FetchFn = (url, init) => fetch(url, init);

export function defaultNetworkOrigin(): string {
  return getEndpoint('sharingOrigin');
}

// The service origin without a trailing "/".
export function networkOrigin(config: NetworkConfig): string {
  return (config.baseUrl ?? defaultNetworkOrigin()).replace(/\/+$/, '');
}

export function networkApiBase(config: NetworkConfig): string {
  return networkOrigin(config) + '/api/v1';
}

// The origin as people read it in messages: host name, plus the port when there is one.
export function networkDisplayAddress(config: NetworkConfig): string {
  try {
    return new URL(networkOrigin(config)).host;
  } catch {
    return networkOrigin(config);
  }
}
