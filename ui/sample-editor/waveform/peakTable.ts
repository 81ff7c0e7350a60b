// Per-buffer block peaks: made once per buffer in short slices (the page keeps answering while
// a long song is summarised), then any column layout at any zoom is read from them exactly.
import type { AudioBufferLike } from '../../audio';

/** Frames summarised by one entry of the table. */
export const PEAK_BLOCK = 256;
/** Buffers up to this many frames are drawn straight from their samples. */
export const DIRECT_PEAK_FRAMES = 1 << 20;
/** Frames summarised per slice before the page gets a turn. */
const SLICE_FRAMES = 1 << 18;

export interface PeakTable {
  min: Float32Array;
  max: Float32Array;
}

type Peaks = { min: Float32Array; max: Float32Array };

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

/** Min and max of frames [s, e) over every channel, read straight from the samples. */
function scan(channels: Float32Array[], s: number, e: number, into: [number, number]) {
  for (const data of channels) {
    for (let i = s; i < e; i++) {
      const v = data[i];
      if (v < into[0]) into[0] = v;
      if (v > into[1]) into[1] = v;
    }
  }
}

/**
 * The same columns `computePeaks` gives, read from the table: whole blocks inside a column
 * come from it, the frames at its edges from the samples.
 */
export function peaksFromTable(
  table: PeakTable,
  buffer: AudioBufferLike,
  width: number,
  zoomLevel = 1,
  zoomStart = 0,
): Peaks {
  const columns = Math.max(0, Math.floor(width));
  const min = new Float32Array(columns);
  const max = new Float32Array(columns);
  const n = buffer.length;
  if (n === 0) return { min, max };
  const a = Math.max(0, Math.floor(zoomStart * n));
  const b = Math.min(n, Math.ceil((zoomStart + 1 / zoomLevel) * n));
  const channels = Array.from({ length: buffer.numberOfChannels }, (_, c) =>
    buffer.getChannelData(c),
  );
  const range: [number, number] = [0, 0];
  for (let x = 0; x < columns; x++) {
    let s = a + Math.floor((x * (b - a)) / columns);
    let e = Math.min(a + Math.floor(((x + 1) * (b - a)) / columns), b);
    if (s >= e) {
      s = Math.min(s, n - 1);
      e = s + 1;
    }
    range[0] = 0;
    range[1] = 0;
    const firstBlock = Math.ceil(s / PEAK_BLOCK);
    const endBlock = Math.floor(e / PEAK_BLOCK);
    if (endBlock > firstBlock) {
      scan(channels, s, firstBlock * PEAK_BLOCK, range);
      for (let k = firstBlock; k < endBlock; k++) {
        if (table.min[k] < range[0]) range[0] = table.min[k];
        if (table.max[k] > range[1]) range[1] = table.max[k];
      }
      scan(channels, endBlock * PEAK_BLOCK, e, range);
    } else scan(channels, s, e, range);
    min[x] = range[0];
    max[x] = range[1];
  }
  return { min, max };
}
