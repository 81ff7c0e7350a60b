// Per-buffer block peaks: made once per buffer in short slices (the page keeps answering while
// a long song is summarised); `computePeaks` then reads any zoom's columns from them.
import type { AudioBufferLike } from '../../audio';
import { PEAK_BLOCK, type PeakTable } from './waveformMath';

/** Buffers up to this many frames are drawn straight from their samples. */
export const DIRECT_PEAK_FRAMES = 1 << 20;
/** Frames summarised per slice before the page gets a turn. */
const SLICE_FRAMES = 1 << 18;

const ready = new WeakMap<AudioBufferLike, PeakTable>();
const pending = new WeakMap<AudioBufferLike, Promise<PeakTable>>();
const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** The buffer's table when it is already made. */
export function readyPeakTable(buffer: AudioBufferLike): PeakTable | undefined {
  return ready.get(buffer);
}

/** The buffer's table, made once (in slices) and shared by every view of that buffer. */
export function peakTableOf(buffer: AudioBufferLike): Promise<PeakTable> {
  const done = ready.get(buffer);
  if (done) return Promise.resolve(done);
  let making = pending.get(buffer);
  if (!making) {
    making = makeTable(buffer);
    pending.set(buffer, making);
  }
  return making;
}

async function makeTable(buffer: AudioBufferLike): Promise<PeakTable> {
  const blocks = Math.ceil(buffer.length / PEAK_BLOCK);
  const table = { min: new Float32Array(blocks), max: new Float32Array(blocks) };
  for (let from = 0; from < buffer.length; from += SLICE_FRAMES) {
    if (from > 0) await nextTurn();
    const channels = Array.from({ length: buffer.numberOfChannels }, (_, c) =>
      buffer.getChannelData(c),
    );
    const to = Math.min(buffer.length, from + SLICE_FRAMES);
    for (let b = from / PEAK_BLOCK; b * PEAK_BLOCK < to; b++) {
      const s = b * PEAK_BLOCK;
      const e = Math.min(s + PEAK_BLOCK, buffer.length);
      let lo = 0;
      let hi = 0;
      for (const data of channels) {
        for (let i = s; i < e; i++) {
          const v = data[i];
          if (v < lo) lo = v;
          if (v > hi) hi = v;
        }
      }
      table.min[b] = lo;
      table.max[b] = hi;
    }
  }
  ready.set(buffer, table);
  pending.delete(buffer);
  return table;
}
