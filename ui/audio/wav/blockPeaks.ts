// Block peaks of 16-bit frames taken from the samples as they are converted, instead of a
// second pass over the converted floats: the conversion never reverses the order of two values
// and maps 0 to 0, so the converted lowest and highest value of a block (each from 0, as the
// peak table takes them) are exactly the peaks of the converted samples. The scan runs in a
// small WebAssembly function (`s16PeaksWasm.ts`), eight samples an instruction; where
// WebAssembly cannot run, the caller takes the peaks from the floats as before.
import { littleEndian, s16Table } from './pcmOnPage';
import { type PeakScan, peakScanInstance } from './s16PeaksWasm';
import { WAVE_FORMAT_PCM } from './wavHeader';

/** The lowest and highest sample of each `block` frames of a piece, from its first frame. */
export interface BlockPeaks {
  block: number;
  min: Float32Array;
  max: Float32Array;
}

/** Whether a layout's peaks can be taken from its bytes: 16-bit PCM on a little-endian machine. */
export function takesS16Peaks(layout: { format: number; bitsPerSample: number }): boolean {
  return littleEndian && layout.format === WAVE_FORMAT_PCM && layout.bitsPerSample === 16;
}

/** Samples of a vector of the scan. */
const LANES = 8;

export interface S16PeakScanner {
  /** Where the frames to scan are written (from its start). */
  readonly input: Uint8Array;
  /**
   * The peaks of each `block` frames of the `frames` interleaved frames of `channels` samples
   * in `input` (the last block may be short).
   */
  peaks(frames: number, channels: number, block: number): BlockPeaks;
}

/**
 * A scanner of runs of up to `inputBytes` bytes, or null where WebAssembly cannot run (`api`
 * stands in for the platform's in tests; null for none).
 */
export function s16PeakScanner(
  inputBytes: number,
  api: typeof WebAssembly | null = globalThis.WebAssembly ?? null,
): S16PeakScanner | null {
  const scan = peakScanInstance(inputBytes, api);
  if (!scan) return null;
  const input = new Uint8Array(scan.memory.buffer, 0, inputBytes);
  const samples = new Int16Array(scan.memory.buffer, 0, inputBytes >> 1);
  return {
    input,
    peaks(frames, channels, block) {
      const table = s16Table();
      const count = Math.ceil(frames / block);
      const min = new Float32Array(count);
      const max = new Float32Array(count);
      const perBlock = block * channels;
      // Whole blocks of whole vectors in the function, the rest sample by sample.
      const whole = perBlock % LANES === 0 ? Math.floor(frames / block) : 0;
      if (whole > 0) reduceLanes(scan, whole, perBlock / LANES, min, max, table);
      for (let b = whole; b < count; b++) {
        const end = Math.min(frames, (b + 1) * block) * channels;
        let low = 0;
        let high = 0;
        for (let i = b * perBlock; i < end; i++) {
          const v = samples[i];
          low = v < low ? v : low;
          high = v > high ? v : high;
        }
        min[b] = table[low + 32_768];
        max[b] = table[high + 32_768];
      }
      return { block, min, max };
    },
  };
}

/** Runs the scan over `blocks` blocks and folds each block's lanes into its two peaks. */
function reduceLanes(
  scan: PeakScan,
  blocks: number,
  vectors: number,
  min: Float32Array,
  max: Float32Array,
  table: Float32Array,
) {
  scan.peaks(0, blocks, vectors, scan.outputAt);
  const lanes = new Int16Array(scan.memory.buffer, scan.outputAt, blocks * 2 * LANES);
  for (let b = 0; b < blocks; b++) {
    let low = 0;
    let high = 0;
    for (let l = 0, o = b * 2 * LANES; l < LANES; l++, o++) {
      low = Math.min(low, lanes[o]);
      high = Math.max(high, lanes[o + LANES]);
    }
    min[b] = table[low + 32_768];
    max[b] = table[high + 32_768];
  }
}
