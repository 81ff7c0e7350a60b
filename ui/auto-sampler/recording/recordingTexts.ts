// The recording panel's plain rules: which failure text a user sees, remaining time, progress
// marks, the phase badge and the level alert.
import { errorText } from '../../core';
import type { RecordingPhase } from '../capture/audioRecorder';
import { RecordingFailure } from '../capture/recordingFailure';
import type { AutoSamplerConfig } from '../state/types';

export const WATCHDOG_MS = 30_000;
export const FAILED_NOTE_NOTICE_MS = 8_000;
export const TIMEOUT_TEXT = 'Recording timeout - took too long to complete';

export const REFUSALS = {
  note: (note: number) => `Invalid MIDI note: ${note}. Must be 0-127.`,
  velocity: (velocity: number) => `Invalid MIDI velocity: ${velocity}. Must be 1-127.`,
  channel: (channel: number) => `Invalid MIDI channel: ${channel}. Must be 1-16.`,
};

export class MidiValueRefusal extends Error {}

/** Refuses values outside the MIDI ranges before anything is sent. */
export function checkMidiValues(note: number, velocity: number, channel: number): void {
  const whole = (x: number, low: number, high: number) =>
    Number.isInteger(x) && x >= low && x <= high;
  if (!whole(note, 0, 127)) throw new MidiValueRefusal(REFUSALS.note(note));
  if (!whole(velocity, 1, 127)) throw new MidiValueRefusal(REFUSALS.velocity(velocity));
  if (!whole(channel, 1, 16)) throw new MidiValueRefusal(REFUSALS.channel(channel));
}

export interface FailureText {
  text: string;
  fatal: boolean;
}

const PART_TEXTS = {
  'audio-stream': 'Audio input stream was interrupted. Please check your audio device connection.',
  midi: 'MIDI device disconnected. Please check your MIDI connection.',
  recorder: 'MediaRecorder failed. Your browser may not support the selected audio format.',
} as const;

/**
 * The text shown for a failed note, by the part that failed: a gone MIDI output ends the
 * session with its own text; any other failure (a refused value among them) reads as written.
 */
export function describeNoteFailure(error: unknown): FailureText {
  const message =
    error instanceof Error ? errorText(error, 'Recording failed') : 'Recording failed';
  if (!(error instanceof RecordingFailure)) return { text: message, fatal: false };
  if (error.part === 'midi-output-gone') return { text: message, fatal: true };
  return { text: PART_TEXTS[error.part], fatal: false };
}

export function progressPercent(completed: number, total: number): number {
  return total > 0 ? (completed / total) * 100 : 0;
}

export function remainingSeconds(
  completed: number,
  total: number,
  timing: Pick<AutoSamplerConfig, 'preRollTime' | 'sustainTime' | 'postNoteTime'>,
  recording: boolean,
): number {
  if (!recording || completed >= total) return 0;
  return (
    ((total - completed) * (timing.preRollTime + timing.sustainTime + timing.postNoteTime)) / 1000
  );
}

export function formatTimeRemaining(seconds: number): string {
  if (seconds < 60) return `~${Math.ceil(seconds)}s remaining`;
  const minutes = Math.floor(seconds / 60);
  return `~${minutes}m ${Math.ceil(seconds - minutes * 60)}s remaining`;
}

const MARKS = [25, 50, 75, 100] as const;

/** The highest mark reached and not yet announced in this session, or null. */
export function nextProgressMark(percent: number, lastAnnounced: number): number | null {
  const reached = MARKS.filter((mark) => percent >= mark && mark > lastAnnounced);
  return reached.length ? reached[reached.length - 1] : null;
}

export function phaseBadge(
  phase: RecordingPhase,
  timing: Pick<AutoSamplerConfig, 'preRollTime' | 'sustainTime' | 'postNoteTime'>,
): { label: string; color: string } {
  const s = (ms: number) => (ms / 1000).toFixed(1);
  switch (phase) {
    case 'pre-roll':
      return { label: `Pre-roll (${s(timing.preRollTime)}s)`, color: 'yellow' };
    case 'recording':
      return { label: `Recording (${s(timing.sustainTime)}s)`, color: 'red' };
    case 'post-note':
      return { label: `Post-note (${s(timing.postNoteTime)}s)`, color: 'blue' };
    default:
      return { label: 'Idle', color: 'gray' };
  }
}

/** The row text of a note whose take held no sound. */
export const NOTHING_RECORDED = 'Nothing recorded: check the audio input';

export interface SessionCounts {
  complete: number;
  silent: number;
  total: number;
}

export interface SessionOutcome {
  colour: 'green' | 'orange' | 'red';
  title: string;
  message: string;
  announcement: string;
  /** The panel's line under the title, after the session ended. */
  line: string;
}

const samplesOf = (n: number) => `${n} ${n === 1 ? 'sample' : 'samples'}`;
const notesOf = (n: number) => `${n} ${n === 1 ? 'note' : 'notes'}`;

/**
 * How a session that ran to its last note ended, by what it kept: success words only when
 * every note was recorded; a session that heard nothing says to check the input.
 */
export function sessionOutcome({ complete, silent, total }: SessionCounts): SessionOutcome {
  if (complete === total)
    return {
      colour: 'green',
      title: 'Recording Complete',
      message: `Successfully recorded ${total} samples`,
      announcement: `Recording session complete. ${total} samples recorded.`,
      line: `${samplesOf(complete)} recorded — use Export buttons below`,
    };
  const heardNothing =
    silent > 0 ? ` ${notesOf(silent)} recorded nothing: check the audio input.` : '';
  if (complete === 0)
    return {
      colour: 'red',
      title: 'Nothing Recorded',
      message:
        silent === total
          ? `No sound reached the audio input on any of the ${notesOf(total)}: check the audio input and its level, then record again.`
          : `None of the ${notesOf(total)} was recorded.${heardNothing} Retake the notes from the list below.`,
      announcement: `Recording session ended. No sample recorded.${heardNothing}`,
      line:
        silent === total
          ? 'No sound reached the audio input: check the audio input, then retake the notes below.'
          : `No sample recorded.${heardNothing} Retake the notes below.`,
    };
  return {
    colour: 'orange',
    title: 'Recording Finished',
    message: `Recorded ${complete} of ${total} samples.${heardNothing} Retake the other notes from the list below.`,
    announcement: `Recording session ended. ${complete} of ${total} samples recorded.${heardNothing}`,
    line: `${complete} of ${samplesOf(total)} recorded.${heardNothing} Retake the other notes below.`,
  };
}

/**
 * What the level said so far in a session: null before anything was measured, then the
 * loudest reading of the note last heard (its sounding phase) and the reading now.
 */
export interface LevelReading {
  /** The loudest level of the last note's sounding phase, once one has been measured. */
  notePeak: number | null;
  level: number;
}

/**
 * The level alert: "too low" only once a note was heard and stayed below the mark (a quiet
 * moment between notes is no reason to raise the gain); clipping as soon as it is measured.
 */
export function levelAlert(reading: LevelReading, recording: boolean): string {
  if (!recording) return '';
  if (reading.level > 0.95) return 'Audio level clipping - reduce gain';
  if (reading.notePeak !== null && reading.notePeak < 0.1)
    return 'Audio level too low - increase gain';
  return '';
}

/**
 * Follows the level through each note's phases: the loudest reading of a note's sounding
 * phase becomes its peak when that phase ends.
 */
export class NoteLevelWatch {
  private peak = 0;
  private sounding = false;
  private notePeak: number | null = null;

  feed(level: number, phase: RecordingPhase): LevelReading {
    if (phase === 'recording') {
      this.sounding = true;
      this.peak = Math.max(this.peak, level);
    } else if (this.sounding) {
      this.notePeak = this.peak;
      this.peak = 0;
      this.sounding = false;
    }
    return { notePeak: this.notePeak, level };
  }
}

export const NO_LEVEL: LevelReading = { notePeak: null, level: 0 };
