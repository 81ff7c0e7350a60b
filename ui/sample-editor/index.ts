// The sample editor's public surface: what the shell registers, what the other tools' hand-offs
// into the editor need (its document, actions and route, the pending upload), and the editor
// parts the device round-trip test and the browser test page drive.

export type {
  EditorMode,
  GlobalParams,
  LoadFilePayload,
  MultisampleAction,
  MultisampleState,
} from './state/types';
export { computeKitPadNotes } from './state/scales';
export { createInitialState } from './state/initialState';
export { multisampleReducer } from './state/reducer';
export { MultisampleProvider, useMultisample } from './state/MultisampleProvider';
export { registerSampleEditor } from './register';
export { WaveformEditorModal } from './markers/WaveformEditorModal';
export { type PendingUpload, buildPendingUpload } from './export/pendingUpload';
export { PadGrid } from './pads/PadGrid';
export { PianoKeyboard } from './keyboard/PianoKeyboard';
export { decodeBytesForEditor } from './loading/decodeForEditor';
export { generateTngeFromState } from './export/generateTnge';
export { renderPlain } from './export/renderSegment';
export { uploadToSlot, slotUploadDoneText } from './export/uploadToSlot';
export { SAMPLE_EDITOR_ROUTE } from './bridge/useOpenInSampleEditor';
export { sampleEditorBridge } from './bridge/sampleEditorBridge';
