// What ui/host offers: the names code outside it imports from here, each from the
// module that declares it. `npm run name-exports` writes this list from those imports.
export { arrivedBytes, type ArrivingBytes } from './arrivingBytes';
export { base64ToBytes, bytesToBase64 } from './base64';
export { invoke, isDesktopHost, listen, setFallbackHost } from './bridge';
export { type HostCommandName, serviceCommand } from './contract';
export { credentialDelete, credentialRead, credentialWrite } from './credentials';
export { type DialogFilter, openDialog, saveDialog } from './dialog';
export { onHostEvent } from './events';
export { createFakeHost, FAKE_HOST_VERSION, type FakeHost } from './fakeHost';
export type { FileHandle, TemporaryFile } from './fs';
import * as hostFs from './fs';
export { hostFs };
export { byteAnswerOf, fetchByteAnswer, fetchByteAnswerArriving } from './hostBytes';
export { HOST_ERROR_KINDS, HostError, KindedFailure, kindGuard } from './hostError';
export { hostFetch, type HostResponse } from './http';
export { nextTask } from './nextTask';
export { pageWorker, type WorkerFactory } from './pageWorker';
export { basename, joinPaths, resolveDirectory } from './path';
export {
  clearNativePanics,
  type InterruptedWrite,
  invokeStems,
  openMicrophoneSettings,
  type PageRestart,
  readNativePanics,
  type RecoveryReport,
  reportStartupHazardsSettled,
  reportStartupPhase,
  shareFileNative,
  takeInterruptedWrites,
  takePageRestarts,
  takeRecoveryReport,
  takeWriteJournalRefusal,
} from './shell';
export {
  forgetLoadedStoresForTests,
  storeDelete,
  storeGet,
  storeKeys,
  storeSave,
  storeSet,
} from './store';
export {
  currentDeepLinks,
  getVersion,
  hostPlatform,
  nativeLog,
  openPath,
  openUrl,
  osInfo,
} from './system';
export type { UnlistenFn } from './types';
export { setDecorations, windowAction, windowFlag } from './window';
