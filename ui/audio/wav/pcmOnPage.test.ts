// The 16-bit table path gives the reader's own numbers for every value, mono and stereo,
// whether the bytes sit on a 2-byte boundary (table) or not (reader), and never reads past
// the frames it is given.
import { describe, expect, it } from 'vitest';
import { pcmConverter } from './pcmOnPage';
import { WAVE_FORMAT_PCM } from './wavHeader';

/** Every 16-bit value once per channel (the right channel reversed), little-endian. */
function everyValue(channels: number): Uint8Array {
  const frames = 65_536;
  const out = new Uint8Array(frames * channels * 2 + 1);
  const view = new DataView(out.buffer, 1);
  for (let i = 0; i < frames; i++)
    for (let c = 0; c < channels; c++)
      view.setInt16((i * channels + c) * 2, c === 0 ? i - 32_768 : 32_767 - i, true);
  return out;
}

const reference = (x: number) => Math.fround(x < 0 ? x / 32_768 : x / 32_767);

describe('pcmConverter, 16 bit', () => {
  it.each([1, 2])('%i channel(s): the same numbers on and off a 2-byte boundary', (channels) => {
    const layout = { format: WAVE_FORMAT_PCM, bitsPerSample: 16, channels, sampleRate: 44_100 };
    const convert = pcmConverter(layout);
    const odd = everyValue(channels);
    // The same bytes copied to offset 0 (a 2-byte boundary).
    const even = odd.slice(1);
    const frames = 65_536;
    const fromOdd = Array.from({ length: channels }, () => new Float32Array(frames + 2));
    const fromEven = Array.from({ length: channels }, () => new Float32Array(frames + 2));
    convert(new DataView(odd.buffer, 1), frames, fromOdd, 1);
    convert(new DataView(even.buffer), frames, fromEven, 1);
    for (let c = 0; c < channels; c++) {
      expect(fromEven[c].every((v, i) => Object.is(v, fromOdd[c][i]))).toBe(true);
      // Nothing written before `at` or after the frames.
      expect([fromEven[c][0], fromEven[c][frames + 1]]).toEqual([0, 0]);
    }
    // Spot values: the ends and zero of each channel.
    const left = fromEven[0];
    expect([left[1], left[32_769], left[frames]]).toEqual([-1, 0, 1]);
    expect(left[100]).toBe(reference(99 - 32_768));
    if (channels === 2) expect(fromEven[1][1]).toBe(1);
  });

  it('leaves a view shorter than its frames to the reader, which refuses it', () => {
    const layout = { format: WAVE_FORMAT_PCM, bitsPerSample: 16, channels: 2, sampleRate: 44_100 };
    const bytes = new Uint8Array(64);
    const out = [new Float32Array(16), new Float32Array(16)];
    expect(() => pcmConverter(layout)(new DataView(bytes.buffer, 0, 60), 16, out, 0)).toThrow(
      RangeError,
    );
  });
});
