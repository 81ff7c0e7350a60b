// The sample editor's public names: its document and actions, the DSP operations and
// time-stretch engines, and the waveform views other tools reuse.

// Editor state
export type {
  BitDepthSetting,
  DeviceOrigin,
  DistributeRootNotesPayload,
  EditorDefaults,
  EditorHistoryEntry,
  EditorMode,
  GlobalParams,
  LoadFilePayload,
  LoadedAudioInfo,
  MultisampleAction,
  MultisampleFile,
  MultisampleSessionState,
  MultisampleState,
  OutputSettings,
  SavedModeSettings,
} from './state/types';
export { EDITOR_MODES, EDITOR_MODE_LABELS } from './state/types';
export {
  type MidiNoteMapping,
  MIDI_NOTE_NAMES,
  MIDI_NOTE_MAPPING_KEY,
  getMidiNoteMapping,
  setMidiNoteMapping,
  midiNoteToName,
  parseNoteName,
  parseRootNoteFromFileName,
} from './state/notes';
export {
  type KitScaleType,
  KIT_SCALES,
  KIT_PAD_MIDI_NOTES,
  computeKitPadNotes,
  scaleNotesFrom,
} from './state/scales';
export {
  MULTISAMPLE_MAX_FILES,
  KIT_MAX_FILES,
  MULTISAMPLE_MAX_ASSIGNED,
  SAMPLE_DURATION_LIMIT,
  UNDO_HISTORY_LIMIT,
  FACTORY_OUTPUT_SETTINGS,
  createInitialState,
} from './state/initialState';
export { multisampleReducer } from './state/reducer';
export { type MultisampleLimits, computeMultisampleLimits } from './state/useMultisampleLimits';
export {
  type MultisampleContextValue,
  MultisampleProvider,
  useMultisample,
} from './state/MultisampleProvider';
export { saveCurrentAsEditorDefaults, resetEditorDefaults } from './state/editorDefaults';
export { registerSampleEditor } from './register';

// Signal processing and time-stretch
export {
  type AudioProcessingState,
  type OperationResult,
  createAudioProcessing,
} from './dsp/processingService';
export { useAudioProcessing, usePreviewBuffer, previewBufferFor } from './dsp/useAudioProcessing';

// Marker editing
export { WaveformEditorModal, type WaveformEditorModalProps } from './markers/WaveformEditorModal';

// Export hand-off to the File Manager
export {
  type GeneratedSample,
  type PendingUpload,
  type SampleFormat,
  buildPendingUpload,
  canWriteBackToOrigin,
  sampleFormatFor,
} from './export/pendingUpload';

// Key zones, keyboard geometry and the pad-sample cache
export {
  type ZoneRange,
  type ZoneMap,
  type ZoneMapEntry,
  type ZoneFigures,
  computeZoneRanges,
  computeZoneFigures,
  findInvertedZones,
  kitExportZones,
} from './zones/zoneRanges';
export { useZoneMap } from './zones/useZoneMap';
export {
  type KeyboardLayout,
  KEYBOARD_LAYOUT_KEY,
  KEYBOARD_LAYOUT_EVENT,
  MIDI_CHANNEL_KEY,
  keyX,
  keyBoundaryX,
  isBlackKey,
  keyLetter,
  readKeyboardLayout,
} from './zones/keyboardGeometry';
export { PadGrid, type PadGridProps } from './pads/PadGrid';
export { ROOT_PAD_LABELS } from './pads/padLayout';
export { AUDIO_ACCEPT, isAudioFile } from './loading/audioFiles';
export { PianoKeyboard, type PianoKeyboardProps } from './keyboard/PianoKeyboard';
export { KeyboardZoneEditor } from './keyboard/KeyboardZoneEditor';
export { useZonePlayback } from './keyboard/useZonePlayback';

// Imports, exports and sending to the device
export { useFileLoading } from './loading/useFileLoading';
export { loadFilesIntoEditor, modeForPlayMode } from './loading/loadFiles';
export { decodeAudioFileForEditor, decodeBytesForEditor } from './loading/decodeForEditor';
export {
  type TngeImport,
  type TngeImportRegion,
  importTngeMultisample,
} from './loading/tngeImport';
export {
  type Op1DrumKit,
  type Op1Sample,
  isOp1DrumKit,
  importOp1DrumKit,
} from './loading/op1Import';
export { generateTngeFromState, exportSampleName } from './export/generateTnge';
export { type SegmentRenderer, renderPlain } from './export/renderSegment';
export { renderWithOfflineContext } from './export/renderSegment';
export {
  uploadToSlot,
  deviceSampleName,
  slotUploadDoneText,
  wavDataChunk,
} from './export/uploadToSlot';
export { useSlotUpload } from './export/useSlotUpload';
export { useSampleExport, type SampleExportOptions } from './export/useSampleExport';
export { trimToFitAction } from './export/trimToFit';
export { useStemHandoff } from './loading/useStemHandoff';

// The screen and the ways into it from other tools
export { SampleEditorView } from './view/SampleEditorView';
export { useOpenInSampleEditor, SAMPLE_EDITOR_ROUTE } from './bridge/useOpenInSampleEditor';
export { sampleEditorBridge } from './bridge/sampleEditorBridge';
export { SampleToolsPanel } from './tools/SampleToolsPanel';
export { useEditorTools, type EditorTools } from './tools/useEditorTools';
export { SampleDropZone } from './list/SampleDropZone';
export { MoreActionsIcon } from './list/MoreActionsIcon';
export { SoundParamsPanel } from './view/SoundParamsPanel';
export { EditorModeSelector } from './view/EditorModeSelector';
export { SamplePreview } from './view/SamplePreview';
export { MODE_GUIDES } from './view/modeGuides';
