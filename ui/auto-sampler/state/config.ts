// The notes a configuration records and the check that decides whether it may start.
import { AutoSamplerLimits as L, type AutoSamplerConfig } from './types';

/** The lowest note, then one step higher each time while not above the highest. */
export function buildNoteList(lowest: number, highest: number, step: number): number[] {
  const notes: number[] = [];
  if (!(step >= 1) || lowest > highest) return notes;
  for (let note = lowest; note <= highest; note += step) notes.push(note);
  return notes;
}

const outside = (value: number, min: number, max: number) => !(value >= min && value <= max);

/** The first problem that keeps the configuration from starting a session, or null. */
export function validateAutoSamplerConfig(config: AutoSamplerConfig): string | null {
  const { lowest, highest } = config.noteRange;
  if (outside(lowest, L.minNote, L.maxNote)) return 'Lowest note must be between 0 and 127';
  if (outside(highest, L.minNote, L.maxNote)) return 'Highest note must be between 0 and 127';
  if (lowest > highest) return 'Lowest note must be less than or equal to highest note';
  if (outside(config.interval, L.minInterval, L.maxInterval))
    return 'Interval must be between 1 and 12 semitones';
  const n = buildNoteList(lowest, highest, config.interval).length;
  if (n < L.minSamples) return `Configuration creates only ${n} sample(s). Minimum is 2.`;
  if (n > L.maxSamples)
    return `Configuration creates ${n} samples. Maximum is 8 (EP-40 Riddim limit).`;
  if (outside(config.sustainTime, L.minSustainTime, L.maxSustainTime))
    return 'Sustain time must be between 500 and 5000ms';
  if (outside(config.preRollTime, L.minPreRollTime, L.maxPreRollTime))
    return 'Pre-roll time must be between 100 and 500ms';
  if (outside(config.postNoteTime, L.minPostNoteTime, L.maxPostNoteTime))
    return 'Post-note time must be between 200 and 2000ms';
  if (outside(config.midiChannel, L.minMidiChannel, L.maxMidiChannel))
    return 'MIDI channel must be between 1 and 16';
  if (outside(config.velocity, L.minVelocity, L.maxVelocity))
    return 'Velocity must be between 1 and 127';
  if (!config.audioInputDeviceId) return 'Please select an audio input device';
  if (!config.midiOutputDeviceId) return 'Please select a MIDI output device';
  return null;
}

/** Counts the notes of a configuration without a session (the state's count starts at 0). */
export const countConfiguredNotes = (config: AutoSamplerConfig) =>
  buildNoteList(config.noteRange.lowest, config.noteRange.highest, config.interval).length;
