// The waveform widgets the tools share: the compact display, the marker editor's canvas and
// zoom strip, peaks, the element-width hook, and the pad-sample cache with its thumbnails
// and the read-only project pad grid.

// Compact display and peaks
export {
  WaveformDisplay,
  type WaveformDisplayHandle,
  type WaveformDisplayProps,
} from './display/WaveformDisplay';
export type { PlayheadMark } from './display/drawDisplay';
export { setupHiDpiCanvas } from './display/canvasSetup';
export { useElementWidth } from './display/useElementWidth';
export { computePeaks, MAX_ZOOM } from './display/waveformMath';
export {
  DIRECT_PEAK_FRAMES,
  peakTableOf,
  peaksFromPieces,
  readyPeakTable,
} from './display/peakTable';

// Marker editing
export {
  type EditorMarker,
  type MarkerFrames,
  EDITOR_MARKER_LABELS,
  openMarkers,
  moveMarker,
  toggleLoop,
  snapFrame,
  stepperBounds,
  dialogKeyCommand,
  isEditableTarget,
  loopRange,
  playheadFrame,
} from './markers/markerRules';
export {
  type ZoomView,
  RESET_VIEW,
  pan,
  clampZoomStart,
  zoomIn,
  zoomOut,
  wheel,
  doubleTapZoom,
  createDoubleTapDetector,
  zoomBarPress,
  zoomBarDrag,
} from './markers/zoom';
export { ZoomStrip } from './markers/ZoomStrip';
export { useMarkerEditor, type MarkerEditorInput } from './markers/useMarkerEditor';
export {
  WaveformCanvas,
  WAVEFORM_CANVAS_HEIGHT,
  type WaveformCanvasInput,
} from './markers/WaveformCanvas';

// The pad-sample cache and its thumbnails
export {
  type PadPlayMode,
  type PadSampleEntry,
  type ProjectPadSound,
  PadSampleCache,
} from './padCache/padSampleCache';
export {
  padSampleCache,
  loadPadSamples,
  loadPadSampleFromCache,
  getCachedPadBuffer,
  getCachedPadRootNote,
  getCachedPadTngeMetadata,
  getCachedPadSampleRate,
  getCachedPadPlayMode,
  setPadPlayModes,
  clearPadSampleCache,
  evictPadSample,
  renderPadThumbnails,
  getPadThumbnail,
  renderRangeThumbnail,
  renderPlaybackThumbnail,
} from './padCache/padSamples';
export { useWaveformCache, type WaveformCacheState } from './padCache/useWaveformCache';

// Pads
export { PAD_GRID_STYLE, PAD_KEYFRAMES, PadButton } from './pads/PadButton';
export {
  type PadGridProjectPad,
  type ProjectPadGridProps,
  ProjectPadGrid,
} from './pads/ProjectPadGrid';
export {
  PAD_KEYPAD_LABELS,
  UNSET_OFFSET,
  projectPadPlayMs,
  projectPadTitle,
} from './pads/projectPads';
export { WaveformThumbnail, type WaveformThumbnailProps } from './thumbnail/WaveformThumbnail';
