// The editor's side of its intake hand-off: other tools read the note naming and the open
// samples, send steps to the document and read bytes as the editor does.
import type { SampleEditorIntake } from '../../core';
import { decodeBytesForEditor } from '../loading/decodeForEditor';
import { useMultisample } from '../state/MultisampleProvider';

const decodeForEditor = (bytes: Uint8Array, fileName: string) =>
  decodeBytesForEditor(bytes, fileName);

export function useEditorIntake(): SampleEditorIntake {
  const { state, activeFiles, dispatch } = useMultisample();
  return { midiNoteMapping: state.midiNoteMapping, activeFiles, dispatch, decodeForEditor };
}
