// The platform's part of reading audio: its decoder, run on an offline context at the rate the
// caller asks for, and its resampler (the same decoder reading a float WAV at another rate).
// Outside a page the decoder refuses everything and rates change by linear interpolation.
import type { AudioBufferLike } from '../analysis/audioBufferLike';
import { CONTEXT_SAMPLE_RATE, audioContextManager } from '../playback/audioContextManager';
import { fitToLength, floatWav, resampleLinear, resampledLength } from './resample';

export interface AudioInputPlatform {
  /** Decodes a whole file to buffers at `sampleRate` (the decoder resamples to it). */
  decodeAt(bytes: Uint8Array, sampleRate: number): Promise<AudioBufferLike>;
  /** The channels at `to` Hz, `resampledLength` frames long. */
  resample(channels: readonly Float32Array[], from: number, to: number): Promise<Float32Array[]>;
}

function channelsOf(buffer: AudioBufferLike): Float32Array[] {
  return Array.from({ length: buffer.numberOfChannels }, (_, c) => buffer.getChannelData(c));
}

async function decodeAt(bytes: Uint8Array, sampleRate: number): Promise<AudioBufferLike> {
  if (typeof OfflineAudioContext === 'undefined') throw new Error('no audio decoder here');
  const context = new OfflineAudioContext(1, 1, sampleRate);
  return context.decodeAudioData(bytes.slice().buffer);
}

export const pagePlatform: AudioInputPlatform = {
  decodeAt,
  async resample(channels, from, to) {
    // Outside a page (Node) there is no decoder to resample with.
    if (typeof OfflineAudioContext === 'undefined') return resampleLinear(channels, from, to);
    // The decoder's resampler is a windowed-sinc one; its length can fall a frame short.
    const decoded = await decodeAt(floatWav(channels, from), to);
    return fitToLength(channelsOf(decoded), resampledLength(channels[0]?.length ?? 0, from, to));
  },
};

/**
 * The page's platform, with decodes at the shared context's rate done by the shared context
 * itself (a page that records already holds it open).
 */
export const sharedContextPlatform: AudioInputPlatform = {
  decodeAt: (bytes, sampleRate) =>
    sampleRate === CONTEXT_SAMPLE_RATE
      ? audioContextManager.decodeAudioData(bytes)
      : pagePlatform.decodeAt(bytes, sampleRate),
  resample: (channels, from, to) => pagePlatform.resample(channels, from, to),
};
