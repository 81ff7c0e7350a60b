// The stem splitter's public names: its page and registration, the store other tools read,
// the hand-off of a stem to the sample editor, and its WAV toolkit.
export { StemSplitterView } from './StemSplitterScreen';
export { registerStems } from './register';
export { useStems, useStemsModelStatus, type StemsBinding } from './useStems';
export { isStemsEngineMissing, isStemSplitterUnavailable } from './availability';
export {
  getStemsState,
  subscribeStems,
  setStemsNavigator,
  setPendingEditorFile,
  takePendingEditorFile,
  hasRunningStemsJob,
  openMicrophoneSettings,
} from './StemsStore';
export { errorNameOf, stemsBaseName, stemKeysForModel, stemsModelLabel } from './naming';
export * from './types';
export {
  decodeStemWav,
  encodeStemWav,
  convertStemBitDepth,
  mixStems,
  audioBufferToWav16,
  computeWavPeaks,
  type DecodedStemWav,
  type PeakColumn,
} from './wav';
