// What ui/waveform offers: the names code outside it imports from here, each from the
// module that declares it. `npm run name-exports` writes this list from those imports.
export { WaveformDisplay, type WaveformDisplayHandle } from './display/WaveformDisplay';
export type { PlayheadMark } from './display/drawDisplay';
export {
  DIRECT_PEAK_FRAMES,
  peaksFromPieces,
  peakTableOf,
  readyPeakTable,
} from './display/peakTable';
export { useElementWidth } from './display/useElementWidth';
export { MAX_ZOOM } from './display/waveformMath';
export { WAVEFORM_CANVAS_HEIGHT, WaveformCanvas } from './markers/WaveformCanvas';
export { ZoomStrip } from './markers/ZoomStrip';
export {
  dialogKeyCommand,
  EDITOR_MARKER_LABELS,
  type EditorMarker,
  isEditableTarget,
  loopRange,
  type MarkerFrames,
  openMarkers,
  playheadFrame,
  stepperBounds,
} from './markers/markerRules';
export { useMarkerEditor } from './markers/useMarkerEditor';
export {
  clampZoomStart,
  createDoubleTapDetector,
  doubleTapZoom,
  pan,
  RESET_VIEW,
  wheel,
  zoomIn,
  zoomOut,
  type ZoomView,
} from './markers/zoom';
export type { PadSampleEntry } from './padCache/padSampleCache';
export {
  clearPadSampleCache,
  getCachedPadBuffer,
  getCachedPadPlayMode,
  getCachedPadRootNote,
  getCachedPadSampleRate,
  getCachedPadTngeMetadata,
  getPadThumbnail,
  loadPadSampleFromCache,
  loadPadSamples,
  padSampleCache,
  renderPadThumbnails,
  renderPlaybackThumbnail,
  renderRangeThumbnail,
  setPadPlayModes,
} from './padCache/padSamples';
export { useWaveformCache } from './padCache/useWaveformCache';
export { PAD_GRID_STYLE, PAD_KEYFRAMES, PadButton } from './pads/PadButton';
export { type PadGridProjectPad, ProjectPadGrid } from './pads/ProjectPadGrid';
export { PAD_KEYPAD_LABELS } from './pads/projectPads';
export { WaveformThumbnail } from './thumbnail/WaveformThumbnail';
