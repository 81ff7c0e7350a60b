// Requantisation to a lower bit depth with triangular dither; the result stays floating point.
import type { AudioBufferLike } from '../analysis/audioBufferLike';
import { mapChannels } from '../analysis/buffers';

export type ReducedBitDepth = 8 | 10 | 12 | 16 | 24;

const FULL_SCALE: Record<ReducedBitDepth, number> = {
  8: 127.5,
  10: 511,
  12: 2047,
  16: 32767,
  24: 8388607,
};

/** `random` gives uniform numbers in 0..1; tests pass a seeded one. */
export function reduceBitDepth(
  buffer: AudioBufferLike,
  bits: ReducedBitDepth,
  random: () => number = Math.random,
) {
  const q = FULL_SCALE[bits];
  if (q === undefined) throw new Error(`Unsupported bit depth ${bits}`);
  const step = 1 / q;
  const half = step / 2;
  return mapChannels(buffer, (data) => {
    for (let i = 0; i < data.length; i++) {
      const x = data[i];
      if (Math.abs(x) < half) {
        data[i] = 0;
        continue;
      }
      const dither = (random() - 0.5 + random() - 0.5) * step;
      if (bits === 8) {
        const code = Math.min(255, Math.max(0, Math.round((x + dither + 1) * 127.5)));
        data[i] = code / 127.5 - 1;
      } else {
        const code = Math.min(q, Math.max(-q - 1, Math.round((x + dither) * q)));
        data[i] = code / q;
      }
    }
  });
}
