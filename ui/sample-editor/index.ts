// What ui/sample-editor offers: the names code outside it imports from here, each from the
// module that declares it. `npm run name-exports` writes this list from those imports.
export { generateTngeFromState } from './export/generateTnge';
export { buildPendingUpload } from './export/pendingUpload';
export { renderPlain } from './export/renderSegment';
export { slotUploadDoneText, uploadToSlot } from './export/uploadToSlot';
export { PianoKeyboard } from './keyboard/PianoKeyboard';
export { WaveformEditorModal } from './markers/WaveformEditorModal';
export { PadGrid } from './pads/PadGrid';
export { registerSampleEditor } from './register';
export { MultisampleProvider, useMultisample } from './state/MultisampleProvider';
export { createInitialState } from './state/initialState';
export { multisampleReducer } from './state/reducer';
export { computeKitPadNotes } from './state/scales';
export type { MultisampleAction, MultisampleState } from './state/types';
