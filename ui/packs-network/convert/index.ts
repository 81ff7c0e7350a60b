// Conversion of other samplers' patches into device files: the patch model, the
// conforming to device limits, the codecs and the routes.
export {
  conversionOk,
  conversionError,
  type AudioAsset,
  type PatchKind,
  type PatchFormat,
  type RegionPlaymode,
  CONVERSION_DEVICE_IDS,
  type ConversionDeviceId,
  type RegionSource,
  type RegionLoop,
  type PatchRegion,
  type SharedBuffer,
  type Patch,
  type Fidelity,
  type LossKind,
  type LossEntry,
  type LossReport,
  type ConversionResult,
  LossReportBuilder,
  type DeviceAudioProfile,
  DEVICE_AUDIO_PROFILES,
  type PatchCodec,
} from './patchModel';
export {
  resolveRegionAudio,
  assetToMono,
  assetToStereo,
  foldAssetToStereo,
  conformAssetChannels,
  sliceAssetFrames,
  truncateAsset,
  padAssetStart,
  concatAssets,
  msToFrames,
} from './planarAudio';
export {
  type ResampleEngine,
  type OfflineContextFactory,
  createOfflineResampler,
} from './offlineResampler';
export { convertPatchKind } from './patchKind';
export { type ConformedPatch, conformPatchToDevice } from './conformPatch';
export {
  type WavAssetInfo,
  type WavChunk,
  type WriteWavOptions,
  parseWavAsset,
  writeWavAsset,
} from './wavAsset';
export { type AiffInfo, type AiffApplChunk, type AiffMarkerRecord, readAiff } from './aiffReader';
export { readExtended80 } from '../../audio';
export {
  type TngeRecord,
  TNGE_ZONE_GUARD_MS,
  TNGE_SILENCE_SCAN,
  TNGE_MAX_ZONES,
  tngeMultisampleCodec,
  readTngeListChunk,
  buildTngeListChunk,
} from './tngeMultisample';
export {
  type Op1Record,
  OP1_SLOT_COUNT,
  op1PositionScale,
  op1DrumCodec,
  op1SynthCodec,
  extractOp1Json,
  readOp1Json,
} from './op1Codecs';
export { OPXY_DRUM_KEY_BASE, OPXY_PLAYMODES, opxyPresetCodec } from './opxyPreset';
export { type SfzSection, SFZ_KNOWN_OPCODES, parseSfzText, sfzNoteNumber } from './sfzText';
export { sfzCodec } from './sfzCodec';
export { wavBundleCodec } from './wavBundle';
export {
  type PatchFormatInfo,
  type PatchNature,
  PATCH_CODECS,
  OP1_SYNTH_ENGINES,
  OP1_FX_TYPES,
  OPXY_SAMPLE_TYPES,
  OPXY_SYNTH_ENGINES,
  codecForFormat,
  sniffPatchFormat,
  detectPatchFormat,
} from './patchFormats';
export {
  targetFormatForDevice,
  routeQuality,
  findConversionRoute,
  worseFidelity,
  type TargetKind,
  type TargetFormat,
  type ConversionRoute,
  SOURCE_FORMATS,
  NOMINAL_SOURCE_KIND,
  CONVERSION_ROUTES,
  FIDELITY_ORDER,
} from './conversionRoutes';
export { type ConvertPatchOptions, type ConvertedPatch, convertPatch } from './convertPatch';
export {
  type ImportConversion,
  IMPORT_TARGET_DEVICE,
  PASSTHROUGH_FORMATS,
  convertForImport,
} from './importConversion';
