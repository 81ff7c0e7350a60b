// A stem as the results view reads it: from its file (the job folder's, or the library
// sample's on the desktop) through the stem service, which answers the thumbnail's peak
// columns read in blocks and pieces of at most 4 MiB, so neither side ever holds a stem whole
// to show it; or from bytes where the library keeps them in its record (a plain browser).
import { debugLog } from '../device';
import { fetchByteAnswer, hostFs, invokeStems } from '../host';
import { getPackEntry, getPackEntryFile } from '../library';
import type { StemsResult } from './types';
import {
  computeWavPeaks,
  stemFormatOf,
  wavLayoutOf,
  type PeakColumn,
  type StemFormat,
  type WavLayout,
} from './wav';

/** The largest piece the service reads at once. */
export const STEM_PIECE_BYTES = 4 * 1024 * 1024;

export interface StemOverview {
  layout: WavLayout;
  peaks: PeakColumn[];
}

export interface StemReader {
  /** The file's layout and `columns` peak columns of its waveform. */
  overview(columns: number): Promise<StemOverview>;
  /** The bytes of `count` frames from frame `from` (fewer at the end), whole frames only. */
  frameBytes(format: StemFormat, from: number, count: number): Promise<Uint8Array>;
  /** The whole file, read a piece at a time. */
  whole(): Promise<Uint8Array>;
}

interface StemPeaksAnswer extends WavLayout {
  peaks: [number, number][];
}

/** A stem file read through the stem service. */
export function fileStem(path: string): StemReader {
  const piece = async (offset: number, length: number) =>
    fetchByteAnswer(await invokeStems<unknown>('stems_read_stem', { path, offset, length }));
  const range = async (from: number, length: number): Promise<Uint8Array> => {
    if (length <= STEM_PIECE_BYTES) return piece(from, length);
    const out = new Uint8Array(length);
    let filled = 0;
    while (filled < length) {
      const got = await piece(from + filled, Math.min(STEM_PIECE_BYTES, length - filled));
      if (got.length === 0) break;
      out.set(got, filled);
      filled += got.length;
    }
    return filled === length ? out : out.slice(0, filled);
  };
  return {
    async overview(columns) {
      const { peaks, ...layout } = await invokeStems<StemPeaksAnswer>('stems_stem_peaks', {
        path,
        columns,
      });
      return { layout, peaks: peaks.map(([min, max]) => ({ min, max })) };
    },
    async frameBytes(format, from, count) {
      const frameBytes = (format.bitDepth / 8) * format.channels;
      const bytes = await range(format.dataOffset + from * frameBytes, count * frameBytes);
      return bytes.subarray(0, bytes.length - (bytes.length % frameBytes));
    },
    async whole() {
      const { size } = await hostFs.stat(path);
      return range(0, size);
    },
  };
}

/** A stem whose bytes are at hand (loaded once, when first asked for). */
export function bytesStem(load: () => Promise<Uint8Array>): StemReader {
  let bytes: Promise<Uint8Array> | null = null;
  const get = () => (bytes ??= load());
  return {
    async overview(columns) {
      const all = await get();
      return { layout: wavLayoutOf(all), peaks: computeWavPeaks(all, columns) };
    },
    async frameBytes(format, from, count) {
      const frameBytes = (format.bitDepth / 8) * format.channels;
      const all = await get();
      const start = format.dataOffset + from * frameBytes;
      const end = Math.min(format.dataOffset + format.dataBytes, start + count * frameBytes);
      return all.subarray(start, Math.max(start, end));
    },
    whole: get,
  };
}

/**
 * Where one stem of a result is read from: its job file while that exists, else its library
 * entry (the entry's file on the desktop, its bytes in a plain browser).
 */
export async function stemReaderFor(result: StemsResult, key: string): Promise<StemReader> {
  const stem = result.stems.find((s) => s.key === key);
  if (!stem) throw new Error('The stem files are no longer available.');
  if (stem.cachePath) {
    try {
      await hostFs.stat(stem.cachePath);
      return fileStem(stem.cachePath);
    } catch {
      debugLog.log('[stems] stem file gone', key, stem.cachePath);
    }
  }
  if (!result.packId) {
    debugLog.log('[stems] stem unavailable — no cache and no library pack');
    throw new Error('The stem files are no longer available.');
  }
  const gone = new Error(`"${stem.name}" is no longer in the library.`);
  if (!stem.entryId) throw gone;
  const path = await getPackEntryFile(result.packId, stem.entryId);
  if (path) {
    const present = await hostFs.stat(path).then(
      () => true,
      () => false,
    );
    if (!present) throw gone;
    return fileStem(path);
  }
  const entry = await getPackEntry(result.packId, stem.entryId);
  if (!entry) throw gone;
  return bytesStem(async () => entry.audioData);
}

/** The format of a stem's samples from its overview, or why it cannot be played. */
export const formatOf = (overview: StemOverview): StemFormat => stemFormatOf(overview.layout);

// The bytes of the requested stems: from the job folder while it exists, else from the
// library pack they were saved to; a file is read a piece at a time, so the program never
// holds a stem whole to hand it over.
export async function readStemBytes(
  result: StemsResult,
  keys: string[],
): Promise<Map<string, Uint8Array>> {
  const found = new Map<string, Uint8Array>();
  for (const key of keys) {
    if (!result.stems.some((s) => s.key === key)) continue;
    const bytes = await (await stemReaderFor(result, key)).whole();
    debugLog.log('[stems] readStemBytes: read', key, bytes.length);
    found.set(key, bytes);
  }
  return found;
}
