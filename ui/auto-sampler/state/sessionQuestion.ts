// What the session actions that begin afresh do with the samples a session holds: "Start
// Recording", "New Session" and "Reset Session" never throw recorded samples away without a
// question, a session whose notes are still the configured ones can go on from its first missing
// note, and each question's words name the action that asked.
import { holdsConfiguredNotes } from './reducer';
import type { AutoSamplerState } from './types';

export type StartChoice =
  /** Nothing recorded would be lost: start at once. */
  | { kind: 'start' }
  /** Some notes are recorded and the rest can be recorded on top of them. */
  | { kind: 'continue'; kept: number; missing: number }
  /** Recorded samples that a new session would discard (its notes differ, or all are done). */
  | { kind: 'replace'; kept: number };

/** The samples of the session that hold recorded audio. */
export const keptSamples = (state: AutoSamplerState): number =>
  [...state.recordedSamples.values()].filter((s) => s.status === 'complete').length;

export function startChoice(state: AutoSamplerState): StartChoice {
  const kept = keptSamples(state);
  if (kept === 0) return { kind: 'start' };
  const missing = state.noteList.length - kept;
  return holdsConfiguredNotes(state) && missing > 0
    ? { kind: 'continue', kept, missing }
    : { kind: 'replace', kept };
}

/** The buttons of an ended session's panel that empty the session ("RESET_SESSION"). */
export type ClearingAction = 'new-session' | 'reset-session';

/** A question over recorded samples: its title, its text and its buttons' words. */
export interface SessionQuestionWords {
  title: string;
  text: string;
  /** The button that discards the recorded samples. */
  discard: string;
  /** The button that goes on and keeps them, where the session can go on. */
  keep?: string;
}

const samples = (n: number) => `${n} ${n === 1 ? 'sample' : 'samples'}`;
const notesText = (n: number) => `${n} ${n === 1 ? 'note' : 'notes'}`;
const DISCARD_TITLE = 'Discard the Recorded Samples?';
const pronoun = (n: number) => (n === 1 ? 'it' : 'them');
const exportFirst = (n: number) => `Export ${pronoun(n)} first to keep ${pronoun(n)}.`;

/** The question's words for a choice of "Start Recording" that asks. */
export function startQuestion(
  choice: Exclude<StartChoice, { kind: 'start' }>,
): SessionQuestionWords {
  if (choice.kind === 'continue')
    return {
      title: 'Continue This Session?',
      text: `This session already holds ${samples(choice.kept)}. Record the ${notesText(choice.missing)} still missing and keep them, or start over: every note is recorded again and the ${samples(choice.kept)} recorded so far ${choice.kept === 1 ? 'is' : 'are'} discarded.`,
      discard: 'Start Over',
      keep: 'Record Missing Notes',
    };
  return {
    title: DISCARD_TITLE,
    text: `This session holds ${samples(choice.kept)}. A new session records every note again and discards ${pronoun(choice.kept)}. ${exportFirst(choice.kept)}`,
    discard: 'Start Over',
  };
}

/** The question before `action` empties a session holding `kept` recorded samples. */
export function clearingQuestion(action: ClearingAction, kept: number): SessionQuestionWords {
  const them = pronoun(kept);
  const what =
    action === 'new-session'
      ? `A new session starts empty and discards ${them}.`
      : `Resetting the session discards ${them}.`;
  return {
    title: DISCARD_TITLE,
    text: `This session holds ${samples(kept)}. ${what} ${exportFirst(kept)}`,
    discard: action === 'new-session' ? 'New Session' : 'Reset Session',
  };
}
