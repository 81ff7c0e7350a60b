// The columns a waveform view draws: straight from the samples for short buffers, from the
// buffer's shared peak table for long ones (null while that table is still being made).
import { useEffect, useMemo, useState } from 'react';
import type { AudioBufferLike } from '../../audio';
import { DIRECT_PEAK_FRAMES, peakTableOf, readyPeakTable } from './peakTable';
import { computePeaks } from './waveformMath';

export function usePeaks(
  buffer: AudioBufferLike | null | undefined,
  width: number,
  zoomLevel: number,
  zoomStart: number,
): { min: Float32Array; max: Float32Array } | null {
  const long = !!buffer && buffer.length > DIRECT_PEAK_FRAMES;
  const [made, setMade] = useState<{ buffer: AudioBufferLike; table: object } | null>(null);
  useEffect(() => {
    if (!buffer || !long || readyPeakTable(buffer)) return;
    let live = true;
    void peakTableOf(buffer).then((table) => live && setMade({ buffer, table }));
    return () => {
      live = false;
    };
  }, [buffer, long]);
  return useMemo(() => {
    if (!buffer) return null;
    if (!long) return computePeaks(buffer, width, zoomLevel, zoomStart);
    const table = readyPeakTable(buffer);
    return table ? computePeaks(buffer, width, zoomLevel, zoomStart, table) : null;
    // `made` changes once the table of this buffer is ready.
  }, [buffer, long, width, zoomLevel, zoomStart, made]); // eslint-disable-line react-hooks/exhaustive-deps
}
