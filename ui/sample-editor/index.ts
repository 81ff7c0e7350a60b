// The sample editor's public surface: what the shell registers, and the editor parts that tests
// elsewhere drive (the device round trip, the auto-sampler's export, the browser test page).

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
