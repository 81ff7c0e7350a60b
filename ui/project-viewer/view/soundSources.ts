// The pad-sample cache seen as the player's sound callbacks and the rows' thumbnails.
import {
  getCachedPadBuffer,
  getCachedPadPlayMode,
  getCachedPadRootNote,
  getCachedPadSampleRate,
  getCachedPadTngeMetadata,
  getPadThumbnail,
  renderPlaybackThumbnail,
  renderRangeThumbnail,
} from '../../waveform';
import type { RowContext } from '../rows/rowContext';
import type { ProjectPlaybackConfig } from '../engine/types';

export type ViewerSounds = RowContext['sounds'] &
  Pick<ProjectPlaybackConfig, 'getTNGEMetadata'> & {
    getSoundGainMetadata(soundId: number): { 'sound.amplitude'?: number } | null;
  };

/** A fresh object per waveform-cache change, so rows that depend on it redraw. */
export function cachedSounds(): ViewerSounds {
  return {
    getAudioBuffer: (id) => getCachedPadBuffer(id),
    getRootNote: (id) => getCachedPadRootNote(id),
    getPlayMode: (id) => getCachedPadPlayMode(id),
    getNativeSampleRate: (id) => getCachedPadSampleRate(id),
    getTNGEMetadata: (id) => getCachedPadTngeMetadata(id),
    getSoundGainMetadata: (id) => {
      const amplitude = getCachedPadTngeMetadata(id)?.['sound.amplitude'];
      return typeof amplitude === 'number' ? { 'sound.amplitude': amplitude } : null;
    },
    getThumbnail: (id) => getPadThumbnail(id),
    renderRangeThumbnail: (...args) => renderRangeThumbnail(...args),
    renderPlaybackThumbnail: (...args) => renderPlaybackThumbnail(...args),
  };
}
