// The audio layer of the UI: WAV and AIFF reading, writing and conversion, the TNGE WAV
// format, onset / pitch / loop analysis, and the shared audio context with its player.

export type { ByteSource } from './bytes';
export { ownedArrayBuffer } from './bytes';

// WAV files
export {
  type WavHeaderInfo,
  WAVE_FORMAT_PCM,
  WAVE_FORMAT_IEEE_FLOAT,
  WAVE_FORMAT_EXTENSIBLE,
  parseWavHeader,
  parseWavFile,
  extractWavPcm,
} from './wav/wavHeader';
export {
  convertU8ToS16,
  convertS24ToS16,
  convertS32ToS16,
  convertF32ToS16,
  convertF64ToS16,
} from './wav/sampleConversion';
export {
  type StereoFold,
  downmixS16ToStereo,
  foldChannelsToStereo,
  stereoFoldWeights,
} from './wav/downmix';
export { type NormalisedWav, buildPcm16Wav, buildPcmWav, normaliseWavToS16 } from './wav/pcm16Wav';
export { encodePcm16 } from './wav/encodePcm16';
export { type SmplChunkInfo, readSmplChunk } from './wav/smplChunk';
export { sanitiseDeviceFileName, stripSlotPrefix } from './wav/deviceNames';
export { type RiffChunk, walkRiffChunks, isRiffWave } from './wav/riffChunks';
export {
  type PiecedDecodeDeps,
  PIECE_SAMPLES,
  decodeArrivingAudio,
  pieceLayout,
} from './wav/piecedDecode';
export {
  type SampleLayout,
  converterMatchesPlatform,
  pcmConverter,
  readPlanarFrames,
  sampleReaderFor,
} from './wav/pcmOnPage';
export {
  MAX_AUDIO_CHANNELS,
  MIN_AUDIO_SAMPLE_RATE,
  MAX_AUDIO_SAMPLE_RATE,
  isUsableChannelCount,
  isUsableSampleRate,
} from './wav/layoutLimits';

// AIFF headers
export { readExtended80 } from './aiff/extended80';
export {
  type AiffApplChunk,
  type AiffChunk,
  type AiffMarkerRecord,
  type AiffSampleFormat,
  type AiffScan,
  type AiffScanResult,
  scanAiffChunks,
  unsupportedRateText,
  walkAiffChunks,
} from './aiff/aiffScan';
export { playableAiffSampleRate } from './aiff/aiffRates';

// The audio input every tool reads files through
export {
  type AudioContainer,
  AUDIO_ACCEPT,
  AUDIO_FILE_EXTENSIONS,
  AUDIO_FORMAT_NAMES,
  fileExtension,
  isAudioFile,
  isAudioFileName,
  sniffAudioContainer,
  stripAudioExtension,
} from './input/formats';
export {
  type AudioInputFacts,
  AudioInputError,
  EMPTY_REASON,
  NOT_AUDIO_REASON,
  UNDECODABLE_REASON,
} from './input/facts';
export {
  type DecodedAudio,
  type DecodeOptions,
  decodeAudioInput,
  readAudioFacts,
} from './input/decode';
export { type AudioInputPlatform, pagePlatform, sharedContextPlatform } from './input/platform';
export { AudioTooLongError, statedSeconds } from './input/codedLength';
export { fitToLength, floatWav, resampleLinear, resampledLength } from './input/resample';
export { type LeftOutFile, leftOutFile, leftOutReason, sortAudioFiles } from './input/leftOut';
export { type Pcm16Input, audioInputAsPcm16Wav, deviceSlotWav, pcm16Samples } from './input/pcm16';
export { decodedToBuffer, resampleBufferTo } from './input/decodedBuffer';

// Analysis
export { type AudioBufferLike, monoMix } from './analysis/audioBufferLike';
export {
  PlainAudioBuffer,
  bufferFromChannels,
  cloneBuffer,
  copyChannels,
  createAudioBuffer,
  mapChannels,
  toWebAudioBuffer,
} from './analysis/buffers';
export {
  type Transient,
  type TransientType,
  type TransientOptions,
  type SliceRegion,
  type EqualChopOptions,
  DEFAULT_TRANSIENT_OPTIONS,
  detectTransients,
  autoChop,
  equalChop,
} from './analysis/transients';
export type { EnvelopeAlgorithm } from './analysis/envelopes';
export { type BpmEstimate, estimateBPM } from './analysis/tempo';
export { fftInPlace, nextPowerOfTwo } from './analysis/fft';
export {
  type MidiNoteMapping,
  NOTE_NAMES,
  frequencyToMidiNote,
  midiNoteToFrequency,
  centsOffFromNote,
  midiNoteToName,
} from './analysis/notes';
export {
  type PitchDetection,
  type PitchOptions,
  type RootNoteSuggestion,
  DEFAULT_PITCH_OPTIONS,
  detectPitch,
  suggestRootNote,
  isPitched,
} from './analysis/pitch';
export {
  type LoopPoint,
  type CrossingDirection,
  findZeroCrossing,
  snapToZeroCrossing,
} from './analysis/zeroCrossing';
export {
  type LoopPointResult,
  type LoopOptions,
  type PlanarAudio,
  DEFAULT_LOOP_OPTIONS,
  detectLoopPoints,
  optimiseLoopPoints,
  createSeamlessLoop,
} from './analysis/loopPoints';
export { type PadStretchInput, computePadStretchRatio } from './analysis/padStretch';

// Audio context and playback
export {
  AudioContextManager,
  type AudioContextManagerDeps,
  audioContextManager,
  CONTEXT_SAMPLE_RATE,
} from './playback/audioContextManager';
export {
  type OutputDevicePreference,
  AUDIO_OUTPUT_STORAGE_KEY,
  localStorageOutputDevicePreference,
} from './playback/outputDevicePreference';
export {
  PreviewPlayer,
  type PlayOptions,
  type PlayNoteOptions,
  type PlaybackInfo,
  type ActiveNote,
} from './playback/previewPlayer';
export { usePlayback, type PlaybackControls } from './playback/usePlayback';
export {
  setPreviewPan,
  setPreviewVolume,
  setPreviewTranspose,
  stopAllPlayback,
} from './playback/previewRegisters';
export {
  type SerialisedAudioBuffer,
  serialiseAudioBuffer,
  deserialiseAudioBuffer,
} from './playback/bufferSerialise';

// TNGE WAV
export {
  type PlayMode,
  type TngeRegion,
  type TngeMetadata,
  type TngeMetadataOptions,
  type DeviceSoundMetadata,
  isPlayMode,
  buildTngeMetadata,
  encodeTngeRecord,
  parseTngeMetadataBytes,
  normaliseDeviceMetadata,
} from './tnge/tngeMetadata';
export { type TimeMode, isValidBpm, normaliseBpmTimeMode } from './tnge/bpm';
export { type TngeRegionInput, TNGE_GUARD_MS, createTNGERegions } from './tnge/tngeRegions';
export {
  type DeviceSampleWavOptions,
  DEVICE_SAMPLE_DEFAULTS,
  buildTngeWav,
  buildDeviceSampleWav,
  deviceMetadataToWavOptions,
} from './tnge/tngeWriters';
export {
  type DeviceRecordInFile,
  deviceRecordWavOptions,
  readDeviceRecordFromWav,
} from './tnge/deviceRecordWav';
export {
  type WavDataChunk,
  readTngeMetadata,
  readTngeMetadataNormalised,
  hasTngeChunk,
  extractWavDataChunk,
} from './tnge/tngeReader';
export {
  type ExportRateOption,
  type ExportRateGroup,
  type RateSelectGroup,
  type BitDepth,
  DEVICE_NATIVE_RATE,
  EXPORT_RATE_OPTIONS,
  EXPORT_RATE_GROUP_TITLES,
  BIT_DEPTH_OPTIONS,
  fileBitsForDepth,
  findExportRate,
  isExportRate,
  buildRateSelectGroups,
} from './tnge/exportRates';

// Editing operations and time-stretch on whole buffers
export { dbToGain, gainToDb } from './dsp/gain';
export { type ReducedBitDepth, reduceBitDepth } from './dsp/bitDepth';
export {
  type NormalizeOptions,
  type TrimResult,
  normalize,
  applyGain,
  removeDcOffset,
  reverse,
  trimSilence,
  extractRegion,
  mixToMono,
} from './dsp/levelOps';
export { type FadeCurve, FADE_CURVE_LABELS, fadeIn, fadeOut } from './dsp/fades';
export {
  type CompressorOptions,
  type GateOptions,
  type LimiterOptions,
  compress,
  gate,
  limit,
  reduceNoise,
  saturate,
} from './dsp/dynamics';
export {
  type EqBand,
  type EqBandType,
  EDITOR_EQ_BANDS,
  applyEQ,
  resampleBuffer,
} from './dsp/offline';
export { type StretchQuality, type TimeStretchOptions, STRETCH_QUALITIES } from './dsp/olaStretch';
export { timeStretch, pitchShift, retime, fitToBeats } from './dsp/timeStretch';
export { setStretchWorkerFactory } from './dsp/stretchRunner';
export { wsolaStretch, getStretchedSegment } from './dsp/wsola';

// Microphone access
export { openMicrophoneSettings } from './microphone/microphoneAccess';

// Key zones
export {
  type ImportedRegion,
  type RawZone,
  type ZoneInput,
  findHikeyOverrides,
  layZones,
  zonesNeedAdjustment,
} from './tnge/keyZones';
export { countLeadingGuardFrames } from './tnge/guardFrames';
