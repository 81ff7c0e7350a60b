// What ui/sample-editor offers: its registration, which the shell calls, and the names code
// outside the folder imports from here (`npm run name-exports` keeps the list to those).

export type { MultisampleAction, MultisampleState } from './state/types';
export { computeKitPadNotes } from './state/scales';
export { createInitialState } from './state/initialState';
export { multisampleReducer } from './state/reducer';
export { MultisampleProvider, useMultisample } from './state/MultisampleProvider';
export { registerSampleEditor } from './register';
export { WaveformEditorModal } from './markers/WaveformEditorModal';
export { buildPendingUpload } from './export/pendingUpload';
export { PadGrid } from './pads/PadGrid';
export { PianoKeyboard } from './keyboard/PianoKeyboard';
export { generateTngeFromState } from './export/generateTnge';
export { renderPlain } from './export/renderSegment';
export { uploadToSlot, slotUploadDoneText } from './export/uploadToSlot';
