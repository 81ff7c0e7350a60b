import { describe, expect, it } from 'vitest';
import { createSimilaritySearch, searchDirect } from './similaritySearch';
import { seededNoise, sineTone } from '../testing/signals';

const constant = (length: number, value: number) => new Float32Array(length).fill(value);

function withSilence(signal: Float32Array, from: number, to: number) {
  const out = signal.slice();
  out.fill(0, from, to);
  return out;
}

// A click train repeats exactly, so several positions tie and the first must win.
function clicks(length: number, period: number) {
  const out = new Float32Array(length);
  for (let i = 0; i < length; i += period) out[i] = 1;
  return out;
}

describe('the fast similarity search', () => {
  it.each([
    ['noise', seededNoise(20000, 7)],
    ['a tone', sineTone(440, 20000 / 44100)],
    ['a low tone', sineTone(55, 20000 / 44100)],
    ['silence in the template', withSilence(seededNoise(20000, 3), 0, 12000)],
    ['a constant level', constant(20000, 0.25)],
    ['an exactly repeating click train', clicks(20000, 64)],
  ])('picks exactly the position a direct scan picks, on %s', (_, signal) => {
    for (const [half, radius] of [
      [1024, 512],
      [512, 256],
      [1, 0],
    ]) {
      const search = createSimilaritySearch(half, radius);
      for (let k = 0; k < 12; k++) {
        const natural = 97 + k * 613;
        const nominal = natural + ((k * 389) % (2 * radius + 1)) - radius + 40;
        const from = Math.max(0, nominal - radius);
        const to = Math.min(signal.length - 2 * half, nominal + radius);
        expect(search(signal, natural, from, to)).toBe(
          searchDirect(signal, natural, from, to, half),
        );
      }
    }
  });
});
