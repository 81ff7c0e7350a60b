// Sample packs, sharing and patch conversion: the names other parts of the UI use.
export {
  type AudioAsset,
  type Patch,
  type PatchRegion,
  type RegionSource,
  type ConversionResult,
  type LossReport,
  type LossEntry,
  type Fidelity,
  type ConversionDeviceId,
  type ImportConversion,
  convertForImport,
} from './convert';
export * from './packs';
export * from './network';
