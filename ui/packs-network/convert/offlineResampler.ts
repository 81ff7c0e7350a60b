// Rate conversion through the browser's offline audio rendering: the one place the
// conversion touches Web Audio.
import { resampledLength } from '../../audio';
import type { AudioAsset } from './patchModel';

export interface ResampleEngine {
  resample(asset: AudioAsset, rate: number): Promise<AudioAsset>;
}

/** The part of `OfflineAudioContext` the resampler uses, so tests can supply one. */
export type OfflineContextFactory = (
  channels: number,
  length: number,
  sampleRate: number,
) => OfflineAudioContext;

function browserOfflineContext(
  channels: number,
  length: number,
  sampleRate: number,
): OfflineAudioContext {
  return new OfflineAudioContext(channels, length, sampleRate);
}

export { resampledLength };

export function createOfflineResampler(
  createContext: OfflineContextFactory = browserOfflineContext,
): ResampleEngine {
  return {
    async resample(asset, rate) {
      if (asset.sampleRate === rate || asset.frameCount === 0) return asset;
      const channelCount = Math.max(1, asset.channels.length);
      const length = resampledLength(asset.frameCount, asset.sampleRate, rate);
      const context = createContext(channelCount, length, rate);
      const buffer = context.createBuffer(channelCount, asset.frameCount, asset.sampleRate);
      asset.channels.forEach((channel, index) => {
        buffer.copyToChannel(Float32Array.from(channel.subarray(0, asset.frameCount)), index);
      });
      const source = context.createBufferSource();
      source.buffer = buffer;
      source.connect(context.destination);
      source.start(0);
      const rendered = await context.startRendering();
      const channels: Float32Array[] = [];
      for (let index = 0; index < rendered.numberOfChannels; index++) {
        channels.push(Float32Array.from(rendered.getChannelData(index)));
      }
      return { channels, sampleRate: rate, frameCount: rendered.length };
    },
  };
}
