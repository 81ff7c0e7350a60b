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
export {
  type PanicRecord,
  type RecoveryReport,
  type InterruptedWrite,
  processFile,
  readFileBytes,
  trayUpdateLang,
  readNativePanics,
  clearNativePanics,
  openMicrophoneSettings,
  getAudioFilesFromPaths,
  reportStartupPhase,
  reportStartupHazardsSettled,
  takeRecoveryReport,
  takeInterruptedWrites,
  takeWriteJournalRefusal,
  shareFileNative,
  type StemsCommand,
  invokeStems,
} from './shell';
import * as hostFs from './fs';
export { hostFs };
export { MAX_PIECE } from './fs';
export type {
  FileHandle,
  FileInfo,
  DirEntry,
  OpenOptions,
  TemporaryFile,
  WriteOptions,
} from './fs';
export {
  openStore,
  forgetLoadedStoresForTests,
  type Store,
  loadStore,
  getStore,
  storeGet,
  storeSet,
  storeDelete,
  storeKeys,
  storeSave,
} from './store';
export {
  type BaseDirectory,
  resolveDirectory,
  joinPaths,
  resolvePath,
  normalizePath,
  basename,
  dirname,
  extname,
  isAbsolute,
} from './path';
export {
  openDialog,
  type DialogFilter,
  type OpenDialogOptions,
  saveDialog,
  messageDialog,
} from './dialog';
export { hostFetch, type HostRequest, type HostResponse, cancelFetch } from './http';
export {
  type Size,
  type Position,
  type Monitor,
  windowAction,
  windowFlag,
  setDecorations,
  setFullscreen,
  setSize,
  windowTitle,
  scaleFactor,
  innerSize,
  outerSize,
  innerPosition,
  outerPosition,
  currentMonitor,
  primaryMonitor,
  availableMonitors,
  windowTheme,
  allWindows,
} from './window';
export {
  appInfo,
  getVersion,
  type LogLevel,
  nativeLog,
  osInfo,
  hostPlatform,
  hostOsType,
  openUrl,
  openPath,
  type NotificationOptions,
  notify,
  notifyMany,
  notificationCall,
  isPermissionGranted,
  requestPermission,
  exitProgram,
  restartProgram,
  currentDeepLinks,
} from './system';
export {
  type MidiPortInfo,
  midiOpenInput,
  midiCloseInput,
  midiOpenOutput,
  midiCloseOutput,
  midiSend,
} from './midi';
export { onHostEvent, type HostEventPayloads } from './events';
export { credentialRead, credentialWrite, credentialDelete } from './credentials';
