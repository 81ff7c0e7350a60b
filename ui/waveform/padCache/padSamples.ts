// The one process-wide pad-sample cache and its functions, wired to the shared audio context
// and the decoded-audio store.
import { audioContextManager, bufferFromChannels } from '../../audio';
import {
  deleteDecodedAudioIfGeneration,
  getDecodedAudio,
  getDecodedAudioBySoundId,
  purgeOldDecodedAudio,
  putDecodedAudio,
} from '../../device';
import { PadSampleCache, followSoundWrites } from './padSampleCache';
import { paintThumbnail } from './thumbnails';

export const padSampleCache = new PadSampleCache({
  decode: (bytes) => audioContextManager.decodeAudioData(bytes),
  bufferFromChannels,
  store: {
    getByCrc: getDecodedAudio,
    getBySoundId: getDecodedAudioBySoundId,
    put: putDecodedAudio,
    deleteIfGeneration: deleteDecodedAudioIfGeneration,
    purgeOld: () => purgeOldDecodedAudio(),
  },
  paint: paintThumbnail,
  warmUp: () => void audioContextManager.warmUp(),
  now: () => Date.now(),
});

followSoundWrites(padSampleCache);

const c = padSampleCache;
export const loadPadSamples: PadSampleCache['loadPadSamples'] = (entries) =>
  c.loadPadSamples(entries);
export const loadPadSampleFromCache: PadSampleCache['loadPadSampleFromCache'] = (id) =>
  c.loadPadSampleFromCache(id);
export const getCachedPadBuffer = (id: number) => c.getCachedPadBuffer(id);
export const getCachedPadRootNote = (id: number) => c.getCachedPadRootNote(id);
export const getCachedPadTngeMetadata = (id: number) => c.getCachedPadTngeMetadata(id);
export const getCachedPadSampleRate = (id: number) => c.getCachedPadSampleRate(id);
export const getCachedPadPlayMode = (id: number) => c.getCachedPadPlayMode(id);
export const setPadPlayModes: PadSampleCache['setPadPlayModes'] = (pads) => c.setPadPlayModes(pads);
export const clearPadSampleCache = () => c.clearPadSampleCache();
export const renderPadThumbnails: PadSampleCache['renderPadThumbnails'] = (scheme, themeId) =>
  c.renderPadThumbnails(scheme, themeId);
export const getPadThumbnail = (id: number) => c.getPadThumbnail(id);
export const renderRangeThumbnail: PadSampleCache['renderRangeThumbnail'] = (...args) =>
  c.renderRangeThumbnail(...args);
export const renderPlaybackThumbnail: PadSampleCache['renderPlaybackThumbnail'] = (...args) =>
  c.renderPlaybackThumbnail(...args);
