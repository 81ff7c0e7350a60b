// What ui/audio offers: the names code outside it imports from here, each from the
// module that declares it. `npm run name-exports` writes this list from those imports.
export { playableAiffSampleRate } from './aiff/aiffRates';
export {
  type AiffApplChunk,
  type AiffChunk,
  type AiffMarkerRecord,
  type AiffSampleFormat,
  type AiffScan,
  scanAiffChunks,
  unsupportedRateText,
  walkAiffChunks,
} from './aiff/aiffScan';
export { readExtended80 } from './aiff/extended80';
export type { AudioBufferLike } from './analysis/audioBufferLike';
export {
  bufferFromChannels,
  cloneBuffer,
  createAudioBuffer,
  toWebAudioBuffer,
} from './analysis/buffers';
export { createSeamlessLoop, detectLoopPoints, optimiseLoopPoints } from './analysis/loopPoints';
export { type MidiNoteMapping, midiNoteToName, NOTE_NAMES } from './analysis/notes';
export { computePadStretchRatio } from './analysis/padStretch';
export { detectPitch, isPitched, suggestRootNote } from './analysis/pitch';
export { estimateBPM } from './analysis/tempo';
export {
  autoChop,
  detectTransients,
  equalChop,
  type EqualChopOptions,
  type TransientOptions,
} from './analysis/transients';
export { snapToZeroCrossing } from './analysis/zeroCrossing';
export { ownedArrayBuffer } from './bytes';
export { reduceBitDepth, type ReducedBitDepth } from './dsp/bitDepth';
export {
  compress,
  type CompressorOptions,
  gate,
  type GateOptions,
  limit,
  reduceNoise,
  saturate,
} from './dsp/dynamics';
export { FADE_CURVE_LABELS, type FadeCurve, fadeIn, fadeOut } from './dsp/fades';
export { dbToGain } from './dsp/gain';
export {
  applyGain,
  extractRegion,
  mixToMono,
  normalize,
  type NormalizeOptions,
  removeDcOffset,
  reverse,
  trimSilence,
} from './dsp/levelOps';
export { applyEQ, EDITOR_EQ_BANDS, type EqBand, resampleBuffer } from './dsp/offline';
export type { TimeStretchOptions } from './dsp/olaStretch';
export { setStretchWorkerFactory } from './dsp/stretchRunner';
export { fitToBeats, pitchShift, retime, timeStretch } from './dsp/timeStretch';
export { getStretchedSegment } from './dsp/wsola';
export { AudioTooLongError } from './input/codedLength';
export { decodeAudioInput, readAudioFacts } from './input/decode';
export { decodedToBuffer, resampleBufferTo } from './input/decodedBuffer';
export {
  AudioInputError,
  type AudioInputFacts,
  NOT_AUDIO_REASON,
  undecodableReason,
  UNRECOGNISED_REASON,
} from './input/facts';
export { probeAudioFile } from './input/fileProbe';
export {
  AUDIO_ACCEPT,
  AUDIO_FILE_EXTENSIONS,
  AUDIO_FORMAT_NAMES,
  fileExtension,
  isAudioFile,
  isAudioFileName,
  stripAudioExtension,
} from './input/formats';
export { type LeftOutFile, leftOutFile, leftOutReason, sortAudioFiles } from './input/leftOut';
export { audioInputAsPcm16Wav, deviceSlotWav } from './input/pcm16';
export { type AudioInputPlatform, pagePlatform, sharedContextPlatform } from './input/platform';
export { resampledLength, resampleLinear } from './input/resample';
export { openMicrophoneSettings } from './microphone/microphoneAccess';
export { audioContextManager, CONTEXT_SAMPLE_RATE } from './playback/audioContextManager';
export { deserialiseAudioBuffer, type SerialisedAudioBuffer } from './playback/bufferSerialise';
export { type PlayNoteOptions, PreviewPlayer } from './playback/previewPlayer';
export {
  setPreviewPan,
  setPreviewTranspose,
  setPreviewVolume,
  stopAllPlayback,
} from './playback/previewRegisters';
export { type PlaybackControls, usePlayback } from './playback/usePlayback';
export { normaliseBpmTimeMode } from './tnge/bpm';
export { deviceRecordWavOptions, readDeviceRecordFromWav } from './tnge/deviceRecordWav';
export {
  BIT_DEPTH_OPTIONS,
  buildRateSelectGroups,
  DEVICE_NATIVE_RATE,
  EXPORT_RATE_GROUP_TITLES,
  EXPORT_RATE_OPTIONS,
  fileBitsForDepth,
  isExportRate,
} from './tnge/exportRates';
export { countLeadingGuardFrames } from './tnge/guardFrames';
export { findHikeyOverrides, layZones, zonesNeedAdjustment } from './tnge/keyZones';
export {
  buildTngeMetadata,
  type DeviceSoundMetadata,
  isPlayMode,
  parseTngeMetadataBytes,
  type PlayMode,
  type TngeMetadata,
} from './tnge/tngeMetadata';
export {
  extractWavDataChunk,
  hasTngeChunk,
  readTngeMetadata,
  readTngeMetadataNormalised,
} from './tnge/tngeReader';
export { createTNGERegions, TNGE_GUARD_MS, type TngeRegionInput } from './tnge/tngeRegions';
export {
  buildDeviceSampleWav,
  buildTngeWav,
  DEVICE_SAMPLE_DEFAULTS,
  deviceMetadataToWavOptions,
  replaceTngeRecord,
} from './tnge/tngeWriters';
export { sanitiseDeviceFileName, stripSlotPrefix } from './wav/deviceNames';
export { encodePcm16 } from './wav/encodePcm16';
export { isUsableChannelCount, isUsableSampleRate, MAX_AUDIO_CHANNELS } from './wav/layoutLimits';
export { buildPcm16Wav, buildPcmWav } from './wav/pcm16Wav';
export { converterMatchesPlatform, pcmConverter, readPlanarFrames } from './wav/pcmOnPage';
export {
  decodeArrivingAudio,
  PIECE_SAMPLES,
  type PiecedDecodeDeps,
  pieceLayout,
} from './wav/piecedDecode';
export { walkRiffChunks } from './wav/riffChunks';
export { convertS24ToS16, convertS32ToS16, convertU8ToS16 } from './wav/sampleConversion';
export { readSmplChunk } from './wav/smplChunk';
export { extractWavPcm, parseWavFile, parseWavHeader, WAVE_FORMAT_PCM } from './wav/wavHeader';
