// Conversion of other samplers' patches into device files: the patch model, the
// conforming to device limits, the codecs and the routes.
export * from './patchModel';
export * from './planarAudio';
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
export * from './conversionRoutes';
export { type ConvertPatchOptions, type ConvertedPatch, convertPatch } from './convertPatch';
export {
  type ImportConversion,
  IMPORT_TARGET_DEVICE,
  PASSTHROUGH_FORMATS,
  convertForImport,
} from './importConversion';
