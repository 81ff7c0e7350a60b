export { invoke, listen, isDesktopHost, hostBridge, setFallbackHost } from './bridge';
export { createFakeHost, FAKE_HOST_VERSION } from './fakeHost';
export type { FakeHost, FakeCommand } from './fakeHost';
export type { HostBridge, HostEvent, UnlistenFn } from './types';
export { getVersion } from './app';
