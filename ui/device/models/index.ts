export {
  resolveDeviceModel,
  getModelSpec,
  isModelIdText,
  resolveModelFromCandidates,
  isSynthSoundId,
  readOnlySlotMax,
  isRomLockedFactorySound,
  checkUploadCompatibility,
  DEVICE_MODELS,
  type DeviceModelId,
  MODEL_SKUS,
  type UploadPlaymode,
  type DeviceModelSpec,
  DEVICE_MODEL_SPECS,
  DEFAULT_USER_SAMPLE_SLOT_START,
  MAX_SAMPLE_SLOT,
  FIRST_SYNTH_SOUND_ID,
} from './deviceModels';
export {
  estimateStorageCapacity,
  storageEstimateNote,
  formatBytes,
  storageMeterColor,
  storageMeterLabel,
  MIB,
  LARGEST_DEVICE_MEMORY,
} from './storageFigures';
export {
  getDevicePrefs,
  setDeviceNickname,
  getLastConnectedModel,
  setLastConnectedModel,
  type DevicePrefs,
  DEVICE_PREFS_KEY,
  LAST_CONNECTED_MODEL_KEY,
} from './devicePrefs';
export { deviceFamilyName, modelBadgeColor } from './deviceFamily';
