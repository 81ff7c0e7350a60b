// Audio is stored as a header and channel pieces, and only parts that fit together come back.
import { describe, expect, it } from 'vitest';
import { audioFromParts, audioParts } from './sessionAudio';

const frames = (1 << 18) * 2 + 5;
const stored = {
  numberOfChannels: 2,
  sampleRate: 44100,
  length: frames,
  channelData: [0, 1].map((c) => Float32Array.from({ length: frames }, (_, i) => c + i / frames)),
};

describe('stored audio parts', () => {
  it('splits each channel into pieces and puts them back together', () => {
    const parts = [...audioParts(stored)];
    expect(parts.length).toBe(1 + 2 * 3);
    expect(parts.slice(1).map((p) => (p as Float32Array).length)).toEqual([
      1 << 18,
      1 << 18,
      5,
      1 << 18,
      1 << 18,
      5,
    ]);
    const back = audioFromParts(parts)!;
    expect(back.channelData.map((c) => [c.length, c[0], c[frames - 1]])).toEqual(
      stored.channelData.map((c) => [frames, c[0], c[frames - 1]]),
    );
  });

  it.each([
    ['a missing piece', (p: unknown[]) => p.slice(0, -1)],
    ['a piece of the wrong length', (p: unknown[]) => [...p.slice(0, -1), new Float32Array(4)]],
    ['a piece that is not samples', (p: unknown[]) => [...p.slice(0, -1), [1, 2, 3, 4, 5]]],
    ['a header with no channels', (p: unknown[]) => [{ ...(p[0] as object), numberOfChannels: 0 }]],
    ['no header', () => []],
  ])('refuses %s', (_, damage) => {
    expect(audioFromParts(damage([...audioParts(stored)]))).toBeNull();
  });
});
