// Per-buffer block peaks: made once per buffer, either piece by piece while a file is decoded
// in pieces (`peaksFromPieces`), or afterwards in short slices (the page keeps answering while
// a long song is summarised); `computePeaks` then reads any zoom's columns from them.
import type { AudioBufferLike } from '../../audio';
import { PEAK_BLOCK, type PeakTable } from './waveformMath';

/** Buffers up to this many frames are drawn straight from their samples. */
export const DIRECT_PEAK_FRAMES = 1 << 20;
/** Frames summarised before the clock is looked at. */
const SLICE_FRAMES = 1 << 16;
/** Work per turn before the page gets one. */
const TURN_MS = 8;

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

const emptyTable = (frames: number): PeakTable => {
  const blocks = Math.ceil(frames / PEAK_BLOCK);
  return { min: new Float32Array(blocks), max: new Float32Array(blocks) };
};

/**
 * Fills the table's blocks for frames [from, to) of a buffer `length` long (`from` on a block
 * boundary), reading `channels` that hold those frames from `offset` on.
 */
function fillBlocks(
  table: PeakTable,
  channels: Float32Array[],
  offset: number,
  from: number,
  to: number,
  length: number,
) {
  for (let b = from / PEAK_BLOCK; b * PEAK_BLOCK < to; b++) {
    const s = b * PEAK_BLOCK - offset;
    const e = Math.min(b * PEAK_BLOCK + PEAK_BLOCK, length) - offset;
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

const channelsOf = (buffer: AudioBufferLike) =>
  Array.from({ length: buffer.numberOfChannels }, (_, c) => buffer.getChannelData(c));

async function makeTable(buffer: AudioBufferLike): Promise<PeakTable> {
  const table = emptyTable(buffer.length);
  let turnStart = performance.now();
  for (let from = 0; from < buffer.length; from += SLICE_FRAMES) {
    if (performance.now() - turnStart > TURN_MS) {
      await nextTurn();
      turnStart = performance.now();
    }
    const to = Math.min(buffer.length, from + SLICE_FRAMES);
    fillBlocks(table, channelsOf(buffer), 0, from, to, buffer.length);
  }
  ready.set(buffer, table);
  pending.delete(buffer);
  return table;
}

/**
 * A peak table made from the pieces of a decode as they land (`onPiece` of the pieced
 * decoder): once every frame of a long target buffer is covered, its table is ready, so the
 * first drawing needs no pass over the samples of its own. Pieces start on block boundaries.
 */
export function peaksFromPieces() {
  const made = new WeakMap<AudioBufferLike, { table: PeakTable; covered: number }>();
  return (piece: AudioBufferLike, fromFrame: number, target: AudioBufferLike) => {
    if (target.length <= DIRECT_PEAK_FRAMES || ready.has(target)) return;
    // A piece off a block boundary leaves the table unfinished: it is then made in turns.
    if (fromFrame % PEAK_BLOCK !== 0) return;
    let entry = made.get(target);
    if (!entry) {
      entry = { table: emptyTable(target.length), covered: 0 };
      made.set(target, entry);
    }
    const to = Math.min(target.length, fromFrame + piece.length);
    fillBlocks(entry.table, channelsOf(piece), fromFrame, fromFrame, to, target.length);
    entry.covered += to - fromFrame;
    if (entry.covered >= target.length) {
      ready.set(target, entry.table);
      made.delete(target);
    }
  };
}
