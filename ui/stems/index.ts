// The stem splitter's public names: its page and registration, the store the app creates and
// hands to the registration, and its WAV toolkit.
export { StemSplitterView } from './StemSplitterScreen';
export { registerStems } from './register';
export { useStems, useStemsModelStatus, type StemsBinding } from './useStems';
export { isStemsEngineMissing, isStemSplitterUnavailable } from './availability';
export { createStemsStore, type StemsStore } from './StemsStore';
// what the registration puts around the page, for a page that mounts the screen itself
export { StemsStoreContext } from './storeContext';
export { stemsBaseName, stemKeysForModel, stemsModelLabel } from './naming';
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
