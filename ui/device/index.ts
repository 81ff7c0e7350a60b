// The device protocol layer: framing, discovery, file commands and the connection object.
export * from './debugLog';
export * from './sysex/constants';
export * from './sysex/pack7Bit';
export * from './sysex/SysexSession';
export * from './sysex/PromiseMutex';
export * from './sysex/errors';
export * from './midi/webMidi';
export * from './midi/EPDevice';
export * from './midi/portNames';
export * from './midi/MidiTransport';
export * from './midi/DeviceConnectionManager';
export * from './midi/factories';
export * from './protocol/commands';
export * from './protocol/builders';
export * from './protocol/parsers';
export * from './protocol/deviceErrors';
export * from './metadata/sampleMetadata';
export * from './metadata/metadataRules';
export * from './metadata/metadataText';
export * from './connection/ConnectedDevice';
export * from './connection/DeviceConnectionLink';
export * from './connection/EPDeviceConnection';
export * from './connection/verifiedSoundRead';
export * from './connection/DeviceWriteGate';

// Connection provider, model table, caches, firmware check and the device information view.
export * from './models';
export * from './cache';
export * from './provider/connectionState';
export * from './provider/DeviceConnectionController';
export * from './provider/DeviceConnectionProvider';
export * from './provider/demoDeviceTexts';
export { createDeviceOperations, deviceJobRunner } from './provider/deviceOperations';
export type {
  DeviceJobSession,
  DeviceOperations,
  OperationsHost,
  RunDeviceJob,
} from './provider/deviceOperations';
export * from './firmware/firmwareService';
export * from './firmware/firmwareSettings';
export * from './widgets/ConnectionStatusBadge';
export * from './widgets/DeviceStorageMeter';
export { DeviceJobBar, DeviceJobBarView, deviceJobLines } from './widgets/DeviceJobBar';
export { DeviceInfoView, type DeviceInfoViewProps } from './views/DeviceInfoView';
export type { ToolLink } from './views/QuickActionsCard';
export { QuickActionsCard } from './views/QuickActionsCard';
export { registerDeviceConnection } from './register';
export { DEVICE_PICTURES } from './assets/devicePictures';
