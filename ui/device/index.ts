// What ui/device offers: the names code outside it imports from here, each from the
// module that declares it. `npm run name-exports` writes this list from those imports.
export { DEVICE_PICTURES } from './assets/devicePictures';
export {
  type CachedFileEntry,
  clearAllDeviceCaches,
  clearDeviceCache,
  diffFileLists,
  getDeviceCache,
  saveDeviceCache,
  toCachedFileEntry,
} from './cache/deviceCache';
export { onDeviceWrite } from './cache/deviceWrites';
export { FACTORY_SOUND_NAMES, getSoundDisplayName, isFactorySound } from './cache/factorySounds';
export {
  clearAllSampleCaches,
  type DecodedAudioRow,
  deleteDecodedAudioIfGeneration,
  deleteSampleCacheDatabase,
  getAllSampleCacheStats,
  getDecodedAudio,
  getDecodedAudioBySoundId,
  getSampleCacheEntries,
  getSampleData,
  getSampleDataBatch,
  openSampleCacheDb,
  purgeOldDecodedAudio,
  putDecodedAudio,
  putSampleRows,
  type SampleDataRow,
  sampleDataRow,
  setSampleData,
} from './cache/sampleCache';
export { SampleWriteBatch } from './cache/sampleWriteBatch';
export { slotFromFileName, slotFromPcmName } from './cache/slotNames';
export type { DownloadResult, ProgressCallback } from './connection/ConnectedDevice';
export {
  ANSWER_AWAITED,
  busyText,
  DeviceBusyError,
  type DeviceJob,
  type DeviceJobEnd,
  type DeviceJobOptions,
  type DeviceJobProgress,
  DeviceWriteGate,
  isDeviceBusyError,
  waitingText,
} from './connection/DeviceWriteGate';
export { EPDeviceConnection } from './connection/EPDeviceConnection';
export {
  deviceSound,
  readVerifiedSound,
  SOUND_READ_ATTEMPTS,
  SoundChecksumError,
  type SoundReadConnection,
} from './connection/verifiedSoundRead';
export { debugLog, disableDebugLogging, enableDebugLogging } from './debugLog';
export {
  applyMetadataWriteRules,
  countLoopPoints,
  hasLoopPoints,
  loopPointsLostNote,
  loopPointsLostText,
  writableMetadata,
} from './metadata/metadataRules';
export {
  estimateSampleDuration,
  isPartialMetadata,
  markPartialMetadata,
  mergeUploadMetadata,
  type SampleMetadata,
  type UploadAudioFields,
} from './metadata/sampleMetadata';
export { MidiTransport } from './midi/MidiTransport';
export type { MidiAccessLike } from './midi/webMidi';
export {
  deviceFamilyName,
  modelBadgeColor,
  SHARE_DEVICES,
  shareDeviceFamily,
} from './models/deviceFamily';
export {
  DEFAULT_USER_SAMPLE_SLOT_START,
  DEVICE_MODEL_SPECS,
  DEVICE_MODELS,
  type DeviceAudioProfile,
  type DeviceModelId,
  type DeviceModelSpec,
  getModelSpec,
  isDeviceModelId,
  isModelIdText,
  isRomLockedFactorySound,
  isSampleSlot,
  isSynthSoundId,
  MAX_SAMPLE_SLOT,
  MIN_SAMPLE_SLOT,
  modelsNamed,
  type NumberRange,
  projectNumbersOf,
  readOnlySlotMax,
  resolveDeviceModel,
  resolveModelFromCandidates,
  resolveModelSpec,
  sampleSlotsOf,
  type ShareDeviceId,
  type SlotBank,
  STANDARD_SLOT_BANKS,
  uploadIncompatibility,
} from './models/deviceModels';
export { getDevicePrefs } from './models/devicePrefs';
export {
  checkJobValues,
  checkSoundValues,
  type JobEntry,
  type JobValuesCheck,
  lengthRefusal,
  mendSoundRecord,
  type ModelValues,
  modelValues,
  refusalsText,
  withoutControlCharacters,
} from './models/modelValues';
export { formatBytes, LARGEST_DEVICE_MEMORY } from './models/storageFigures';
export { ROOT_FOLDER_NODE_ID } from './protocol/commands';
export { isNoRoomRefusal } from './protocol/deviceErrors';
export type { DeviceFileEntry } from './protocol/parsers';
export { DeviceConnectionController } from './provider/DeviceConnectionController';
export {
  type DeviceConnectionApi,
  DeviceConnectionProvider,
  useDeviceConnection,
  useDeviceJob,
} from './provider/DeviceConnectionProvider';
export { isConnectionError } from './provider/connectionState';
export {
  DEMO_DEVICE_NO_BACKUP,
  DEMO_DEVICE_NO_PROJECTS,
  DEMO_DEVICE_TITLE,
} from './provider/demoDeviceTexts';
export type { DeviceOperations, RunDeviceJob } from './provider/deviceOperations';
export {
  CONNECT_A_DEVICE_FIRST,
  CONNECT_TO_GET_STARTED,
  connectOverMidiTo,
  connectOverUsb,
  connectToUse,
  DEVICE_NOT_CONNECTED,
  NO_DEVICE_TITLE,
} from './provider/noDeviceTexts';
export { registerDeviceConnection } from './register';
export {
  addToRecycleBin,
  cleanupRecycleBin,
  closeRecycleBin,
  emptyRecycleBin,
  getRecycleBinCount,
  getRecycleBinItem,
  getRecycleBinItems,
  type RecycleBinItem,
  removeFromRecycleBin,
} from './slots/recycleBin';
export { onSlotChange, type SlotChange } from './slots/slotChanges';
export { sameSound, type SlotRecord, slotRecordOf } from './slots/slotRecord';
export { slotChangedText } from './slots/slotWriteTexts';
export {
  isSlotChangedError,
  isSlotWriteError,
  SlotKeepError,
  type SlotWriteResult,
} from './slots/slotWrites';
export { noDeviceError } from './sysex/errors';
export { DeviceInfoView } from './views/DeviceInfoView';
export { DeviceJobBar } from './widgets/DeviceJobBar';
