export {
  generateTone,
  type InitialSound,
  type DeviceEmulatorOptions,
  DeviceEmulator,
} from './DeviceEmulator';
export {
  refusal,
  type Answer,
  type TransferLevers,
  type FileServiceSettings,
  FileService,
} from './FileService';
export {
  flipDownloads,
  downloadsOf,
  type DecodedRequest,
  type FaultAction,
  type RequestMatcher,
  type FaultRule,
  FaultPlan,
} from './faults';
export {
  plugEmulator,
  installDeviceEmulator,
  type FakeMessageEvent,
  type FakeConnectionEvent,
  FakeMidiInput,
  FakeMidiOutput,
  FakeMidiAccess,
  type PlugOptions,
  EmulatedDeviceHandle,
  type InstallOptions,
  type InstalledEmulator,
} from './fakeWebMidi';
export {
  type EmulatedModel,
  type ModelProfile,
  MODEL_PROFILES,
  MAX_SLOT,
  DEFAULT_CAPACITY_BYTES,
} from './models';
export {
  slotFileName,
  projectFolderName,
  type Metadata,
  type VNode,
  ROOT_ID,
  SOUNDS_ID,
  PROJECTS_ID,
  PROJECT_COUNT,
  VirtualFileSystem,
} from './VirtualFileSystem';
export { writeTar, type TarEntry } from './tar';
export { crc32 } from './crc32';
export {
  encodeSevenBit,
  decodeSevenBit,
  readRequestFrame,
  writeReplyFrame,
  replyCapacity,
  concatBytes,
  MANUFACTURER,
  type RequestFrame,
  ArgReader,
  ReplyWriter,
  BlockSequence,
} from './wire';
