// The sample editor as the auto-sampler reaches it: through the editor's intake hand-off, with
// the editor's note naming (its default, middle C as C4, in a build without the editor).
import { useSampleEditorIntake } from '../../core';
import type { MidiNoteMapping } from '../../audio';

export function useEditorNoteMapping(): MidiNoteMapping {
  return useSampleEditorIntake()?.midiNoteMapping ?? 'C4';
}
