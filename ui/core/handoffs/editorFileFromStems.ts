// The file the stem splitter leaves for the sample editor, taken once when the editor opens.
// Offered by the stem splitter; taken by the sample editor.
import { defineHandoff } from './handoff';

/** Returns the waiting file and forgets it, or null when none waits. */
export type TakeEditorFile = () => File | null;

export const editorFileFromStems = defineHandoff<TakeEditorFile>('stem file for the editor');
