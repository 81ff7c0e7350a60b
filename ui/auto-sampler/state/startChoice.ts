// What "Start Recording" does with the session it finds: a session holding recorded samples is
// never thrown away without a question, and one whose notes are still the configured ones can
// go on from its first missing note.
import { holdsConfiguredNotes } from './reducer';
import type { AutoSamplerState } from './types';

export type StartChoice =
  /** Nothing recorded would be lost: start at once. */
  | { kind: 'start' }
  /** Some notes are recorded and the rest can be recorded on top of them. */
  | { kind: 'continue'; kept: number; missing: number }
  /** Recorded samples that a new session would discard (its notes differ, or all are done). */
  | { kind: 'replace'; kept: number };

export function startChoice(state: AutoSamplerState): StartChoice {
  const kept = [...state.recordedSamples.values()].filter((s) => s.status === 'complete').length;
  if (kept === 0) return { kind: 'start' };
  const missing = state.noteList.length - kept;
  return holdsConfiguredNotes(state) && missing > 0
    ? { kind: 'continue', kept, missing }
    : { kind: 'replace', kept };
}

const samples = (n: number) => `${n} ${n === 1 ? 'sample' : 'samples'}`;
const notesText = (n: number) => `${n} ${n === 1 ? 'note' : 'notes'}`;

/** The question's words for a choice that asks. */
export function startQuestion(choice: Exclude<StartChoice, { kind: 'start' }>): {
  title: string;
  text: string;
} {
  if (choice.kind === 'continue')
    return {
      title: 'Continue This Session?',
      text: `This session already holds ${samples(choice.kept)}. Record the ${notesText(choice.missing)} still missing and keep them, or start over: every note is recorded again and the ${samples(choice.kept)} recorded so far ${choice.kept === 1 ? 'is' : 'are'} discarded.`,
    };
  return {
    title: 'Discard the Recorded Samples?',
    text: `This session holds ${samples(choice.kept)}. A new session records every note again and discards them. Export them first to keep them.`,
  };
}
