export { invoke, listen, isDesktopHost, hostBridge, setFallbackHost } from './bridge';
export { createFakeHost, FAKE_HOST_VERSION } from './fakeHost';
export {
  HostError,
  HOST_ERROR_KINDS,
  isHostErrorKind,
  kindGuard,
  KindedFailure,
  toHostError,
} from './hostError';
export type { HostErrorKind } from './hostError';
export type { FakeHost, FakeCommand } from './fakeHost';
export type { HostBridge, HostEvent, UnlistenFn } from './types';
export { SHELL_COMMANDS, SERVICE_COMMANDS, HOST_EVENTS, serviceCommand } from './contract';
export type {
  ServiceName,
  ServiceCommand,
  HostEventName,
  HostCommandName,
  ShellCommand,
} from './contract';
export { bytesToBase64, base64ToBytes, base64ToArrivingBytes } from './base64';
export { type ArrivingBytes, arrivedBytes } from './arrivingBytes';
export { setBase64WorkerFactory } from './base64OffPage';
export { nextTask } from './nextTask';
export { pageWorker, type PageWorker, type WorkerFactory } from './pageWorker';
export * from './shell';
export * as hostFs from './fs';
export { MAX_PIECE } from './fs';
export type { FileHandle, FileInfo, DirEntry, OpenOptions, WriteOptions } from './fs';
export * from './store';
export * from './path';
export * from './dialog';
export * from './http';
export * from './window';
export * from './system';
export * from './midi';
export * from './events';
export * from './credentials';
