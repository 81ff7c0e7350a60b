import { describe, expect, it } from 'vitest';
import { createOfflineResampler, resampledLength } from './offlineResampler';
import { makeAsset } from './testing/fixtures';

/** Records how the resampler drives an offline context; "renders" by holding samples. */
function recordingContext() {
  const made: {
    channels: number;
    length: number;
    rate: number;
    buffer?: { rate: number; data: Float32Array[] };
  }[] = [];
  const factory = (channels: number, length: number, rate: number) => {
    const entry: (typeof made)[number] = { channels, length, rate };
    made.push(entry);
    let started = false;
    const context = {
      destination: {},
      createBuffer(count: number, frames: number, bufferRate: number) {
        const data = Array.from({ length: count }, () => new Float32Array(frames));
        entry.buffer = { rate: bufferRate, data };
        return { copyToChannel: (source: Float32Array, index: number) => data[index].set(source) };
      },
      createBufferSource() {
        return { buffer: null, connect() {}, start: () => (started = true) };
      },
      async startRendering() {
        const step = entry.buffer!.rate / rate;
        const out = entry.buffer!.data.map((channel) =>
          Float32Array.from({ length }, (_, i) =>
            started ? channel[Math.min(channel.length - 1, Math.floor(i * step))] : 0,
          ),
        );
        return { numberOfChannels: channels, length, getChannelData: (i: number) => out[i] };
      },
    };
    return context as unknown as OfflineAudioContext;
  };
  return { made, factory };
}

describe('createOfflineResampler', () => {
  it.each([
    [44100, 46875, 44100, 46875],
    [48000, 46875, 1000, 977],
    [48000, 8000, 1, 1],
    [46875, 26250, 3, 2],
  ])('renders %d Hz -> %d Hz, %d frames into %d', async (from, to, frames, expected) => {
    expect(resampledLength(frames, from, to)).toBe(expected);
    const { made, factory } = recordingContext();
    const asset = makeAsset(2, frames, from, (c, f) => c + f / 1e6);
    const result = await createOfflineResampler(factory).resample(asset, to);
    expect(made).toHaveLength(1);
    expect(made[0]).toMatchObject({ channels: 2, length: expected, rate: to });
    expect(made[0].buffer?.rate).toBe(from);
    expect(result.sampleRate).toBe(to);
    expect(result.frameCount).toBe(expected);
    expect(result.channels.map((c) => c.length)).toEqual([expected, expected]);
    expect(result.channels[1][0]).toBeCloseTo(1);
  });

  it('leaves same-rate and empty assets alone', async () => {
    const { made, factory } = recordingContext();
    const engine = createOfflineResampler(factory);
    const same = makeAsset(1, 10, 44100);
    const empty = makeAsset(1, 0, 48000);
    expect(await engine.resample(same, 44100)).toBe(same);
    expect(await engine.resample(empty, 44100)).toBe(empty);
    expect(made).toHaveLength(0);
  });
});
