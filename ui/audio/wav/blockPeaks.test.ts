// Block peaks scanned from 16-bit samples equal the peaks of the converted floats (each block's
// lowest and highest value, from 0) for every value, ragged last blocks, blocks off the scan's
// vectors, mono and stereo; where WebAssembly cannot run there is no scanner.
import { describe, expect, it } from 'vitest';
import { s16PeakScanner, takesS16Peaks } from './blockPeaks';
import { pcmConverter } from './pcmOnPage';
import { WAVE_FORMAT_IEEE_FLOAT, WAVE_FORMAT_PCM } from './wavHeader';

/**
 * Interleaved samples: a sweep of every 16-bit value, then blocks wholly positive, wholly
 * negative, silent and at the two ends, then noise.
 */
function fixture(frames: number, channels: number): Int16Array {
  const out = new Int16Array(frames * channels);
  let x = 777;
  for (let i = 0; i < out.length; i++) {
    x = (x * 1_103_515_245 + 12_345) >>> 0;
    const region = Math.floor(i / 1024) % 5;
    out[i] =
      i < 65_536
        ? i - 32_768
        : [1 + (x % 32_767), -1 - (x % 32_768), 0, i % 2 ? 32_767 : -32_768, (x >>> 16) - 32_768][
            region % 5
          ];
  }
  return out;
}

/** The peaks of the converted floats, as the peak table takes them from a buffer. */
function fromFloats(samples: Int16Array, frames: number, channels: number, block: number) {
  const layout = { format: WAVE_FORMAT_PCM, bitsPerSample: 16, channels, sampleRate: 44_100 };
  const floats = Array.from({ length: channels }, () => new Float32Array(frames));
  pcmConverter(layout)(new DataView(samples.buffer), frames, floats, 0);
  const min: number[] = [];
  const max: number[] = [];
  for (let s = 0; s < frames; s += block) {
    let lo = 0;
    let hi = 0;
    for (const data of floats)
      for (const v of data.subarray(s, Math.min(frames, s + block))) {
        if (v < lo) lo = v;
        if (v > hi) hi = v;
      }
    min.push(lo);
    max.push(hi);
  }
  return { min, max };
}

/** Bytes of a run: 16,384 stereo frames, as the page's conversion takes them. */
const RUN_BYTES = 65_536;

/** The peaks of `samples` scanned a run at a time, as the page's conversion scans them. */
function scanRuns(
  scanner: NonNullable<ReturnType<typeof s16PeakScanner>>,
  samples: Int16Array,
  frames: number,
  channels: number,
  block: number,
) {
  const runFrames = Math.floor(RUN_BYTES / 2 / channels / block) * block;
  const min: number[] = [];
  const max: number[] = [];
  for (let from = 0; from < frames; from += runFrames) {
    const to = Math.min(frames, from + runFrames);
    const run = samples.subarray(from * channels, to * channels);
    scanner.input.set(new Uint8Array(run.buffer, run.byteOffset, run.byteLength));
    const peaks = scanner.peaks(to - from, channels, block);
    expect(peaks.block).toBe(block);
    min.push(...peaks.min);
    max.push(...peaks.max);
  }
  return { min, max };
}

describe('block peaks of 16-bit samples', () => {
  it.each([
    ['mono, every value and more, ragged last block', 1, 65_536 + 20_005, 256],
    ['stereo, ragged last block', 2, 40_000 + 3, 256],
    ['stereo, one short block', 2, 255, 256],
    ['mono, one frame', 1, 1, 256],
    ['stereo, odd block', 2, 9_001, 7],
  ])('%s: the converted floats’ peaks', (_, channels, frames, block) => {
    const samples = fixture(frames, channels);
    const scanner = s16PeakScanner(RUN_BYTES)!;
    const peaks = scanRuns(scanner, samples, frames, channels, block);
    const expected = fromFloats(samples, frames, channels, block);
    // Compared as numbers with their sign of zero.
    expect(peaks.min.every((v, b) => Object.is(v, expected.min[b]))).toBe(true);
    expect(peaks.max.every((v, b) => Object.is(v, expected.max[b]))).toBe(true);
    expect([peaks.min.length, peaks.max.length]).toEqual([
      expected.min.length,
      expected.max.length,
    ]);
  });

  it.each([
    ['a short block', 3, 1],
    ['whole blocks', 512, 2],
  ])('reads no further than its frames: %s', (_, frames, channels) => {
    // Loud samples right after the frames must not show in the last block.
    const scanner = s16PeakScanner(RUN_BYTES)!;
    const input = new Int16Array(scanner.input.buffer, 0, RUN_BYTES / 2);
    input.fill(0);
    input.set([100, -100, 200]);
    input.fill(32_767, frames * channels, frames * channels + 8);
    input.fill(-32_768, frames * channels + 8, frames * channels + 16);
    const peaks = scanner.peaks(frames, channels, 256);
    expect([peaks.min[0], peaks.max.at(-1)]).toEqual([
      -100 / 32_768,
      frames === 3 ? Math.fround(200 / 32_767) : 0,
    ]);
  });

  it.each([
    ['no WebAssembly', null],
    [
      'a platform refusing the vector instructions',
      {
        ...WebAssembly,
        Module: function refused() {
          throw new WebAssembly.CompileError('invalid opcode');
        },
      },
    ],
    [
      'a page whose policy forbids compiling',
      {
        ...WebAssembly,
        Module: function refused() {
          throw new Error('Refused to compile');
        },
      },
    ],
  ])('no scanner with %s', (_, api) => {
    expect(s16PeakScanner(RUN_BYTES, api as unknown as typeof WebAssembly)).toBeNull();
  });

  it('gives each caller a memory of its own', () => {
    const a = s16PeakScanner(RUN_BYTES)!;
    const b = s16PeakScanner(RUN_BYTES)!;
    a.input.fill(0);
    b.input.fill(0);
    new Int16Array(a.input.buffer, 0, 1)[0] = -32_768;
    expect([a.peaks(256, 1, 256).min[0], b.peaks(256, 1, 256).min[0]]).toEqual([-1, 0]);
  });

  it.each([
    [WAVE_FORMAT_PCM, 16, true],
    [WAVE_FORMAT_PCM, 24, false],
    [WAVE_FORMAT_PCM, 8, false],
    [WAVE_FORMAT_IEEE_FLOAT, 32, false],
  ])('format %i at %i bits is taken from its samples: %s', (format, bitsPerSample, taken) => {
    expect(takesS16Peaks({ format, bitsPerSample })).toBe(taken);
  });
});
