// What ui/testing/device-emulator offers: the names tests and helpers outside it import from here, each from the
// module that declares it. `npm run name-exports` writes this list from those imports.
export {
  DeviceEmulator,
  type DeviceEmulatorOptions,
  generateTone,
  type InitialSound,
} from './DeviceEmulator';
export { PROJECTS_ID, SOUNDS_ID } from './VirtualFileSystem';
export { crc32 } from './crc32';
export {
  EmulatedDeviceHandle,
  FakeMidiAccess,
  FakeMidiInput,
  FakeMidiOutput,
  installDeviceEmulator,
  type InstalledEmulator,
  plugEmulator,
} from './fakeWebMidi';
export {
  type DecodedRequest,
  downloadsOf,
  type FaultRule,
  flipDownloads,
  writesOf,
} from './faults';
export type { EmulatedModel } from './models';
export { beforeRequest } from './requestHooks';
export { writeTar } from './tar';
