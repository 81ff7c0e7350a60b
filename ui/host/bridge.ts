import type { HostCommandName } from './contract';
import { createFakeHost } from './fakeHost';
import { toHostError } from './hostError';
import type { HostBridge, HostEvent, UnlistenFn } from './types';

declare global {
  interface Window {
    __TAMBLEWICK_HOST__?: HostBridge;
  }
}

let fallback: HostBridge | null = null;

// True inside the desktop program, whose host injects the bridge before any script.
export function isDesktopHost(): boolean {
  return typeof window !== 'undefined' && window.__TAMBLEWICK_HOST__ !== undefined;
}

// The native bridge in the desktop program; a fake host everywhere else.
export function hostBridge(): HostBridge {
  if (isDesktopHost()) return window.__TAMBLEWICK_HOST__ as HostBridge;
  fallback ??= createFakeHost();
  return fallback;
}

// For tests and the browser build: replaces the fake host in use.
export function setFallbackHost(host: HostBridge | null): void {
  fallback = host;
}

export async function invoke<T>(name: HostCommandName, args?: Record<string, unknown>): Promise<T> {
  try {
    return (await hostBridge().invoke(name, args ?? {})) as T;
  } catch (error) {
    // A refusal reaches callers as a `HostError`: the program's text and its kind.
    throw toHostError(error);
  }
}

export function listen<T>(event: string, handler: (event: HostEvent<T>) => void): UnlistenFn {
  return hostBridge().listen(event, handler as (event: HostEvent) => void);
}
