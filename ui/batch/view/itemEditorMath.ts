// The item editor's small calculations: markers between seconds (stored on the item) and
// frames (edited), and the marker read-out and zoom factor text.
import { type MarkerFrames } from '../../waveform';
import type { BatchMarkers, BatchQueueItem } from '../state/types';

/**
 * Seconds that land on their nearest frame when the editor floors them. A marker saved as
 * frame / rate may come back a hair under the frame it was saved from, and flooring that would
 * move the marker one frame left on every save.
 */
const onFrame = (seconds: number, rate: number) => (Math.round(seconds * rate) + 0.5) / rate;

/** The item's markers as the editor opens them; the loop only when both of its points are set. */
export function openingPoints(item: BatchQueueItem, rate: number, duration: number) {
  const looped = item.loopStart !== undefined && item.loopEnd !== undefined;
  return {
    initialInPoint: onFrame(item.startMarker ?? 0, rate),
    initialOutPoint: onFrame(item.endMarker ?? duration, rate),
    initialLoopStart: looped ? onFrame(item.loopStart!, rate) : -1,
    initialLoopEnd: looped ? onFrame(item.loopEnd!, rate) : -1,
  };
}

/** What Save stores: every marker in seconds, the loop cleared while its markers are off. */
export const savedMarkers = (m: MarkerFrames, rate: number): BatchMarkers => ({
  startMarker: m.start / rate,
  endMarker: m.end / rate,
  loopStart: m.loopEnabled ? m.loopStart / rate : undefined,
  loopEnd: m.loopEnabled ? m.loopEnd / rate : undefined,
});

/** "12,345 frames (0.280s)". */
export const frameReadout = (frame: number, rate: number) =>
  `${frame.toLocaleString('en-US')} frames (${(frame / rate).toFixed(3)}s)`;

/** The zoom factor beside the zoom buttons: one decimal while zoomed in, nothing at 1×. */
export const zoomFactorText = (zoomLevel: number) =>
  zoomLevel > 1 ? `${zoomLevel.toFixed(1)}x` : '';
