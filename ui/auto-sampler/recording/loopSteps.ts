// What the capture loop decides at each note, apart from doing it: whether MIDI can play at
// all, what it says as a note starts, how the recording is processed, and where the session
// goes after a note that failed.
import type { ProcessingOptions } from '../processing/processRecording';
import type { AutoSamplerConfig } from '../state/types';
import type { WebMidiApi } from '../../midi-input';

/** Why no note can be played, or null when MIDI is up with an output to play on. */
export function midiProblemOf(
  midi: Pick<WebMidiApi['state'], 'isInitialized' | 'devices'>,
): string | null {
  if (!midi.isInitialized) return 'WebMIDI not initialised. Please check MIDI permissions.';
  if (!midi.devices.some((d) => d.type === 'output'))
    return 'No MIDI output devices found. Please connect a MIDI device.';
  return null;
}

/** The announcement as a note's capture starts. */
export function noteStartText(retake: boolean, name: string, index: number, total: number): string {
  return retake ? `Retaking note ${name}` : `Recording note ${name}, ${index + 1} of ${total}`;
}

/** How a captured note is processed, from the session's settings: a step that is off is null. */
export function processOptionsOf(
  c: Pick<
    AutoSamplerConfig,
    | 'normalizeEnabled'
    | 'normalizeLevel'
    | 'trimSilenceEnabled'
    | 'trimSilenceThreshold'
    | 'outputSampleRate'
    | 'outputChannels'
    | 'inputGain'
  >,
): ProcessingOptions {
  return {
    normalizeDB: c.normalizeEnabled ? c.normalizeLevel : null,
    silenceThresholdDB: c.trimSilenceEnabled ? c.trimSilenceThreshold : null,
    sampleRate: c.outputSampleRate,
    channels: c.outputChannels,
    inputGain: c.inputGain,
  };
}

/**
 * Where the session goes after a note that failed without stopping it: a retake ends, the
 * last note ends the session (so the failed rows can be retaken), a failed capture moves on
 * to the next note; a failure while processing leaves the loop where it already went.
 */
export function afterFailedNote(note: {
  retake: boolean;
  isLast: boolean;
  recording: boolean;
  stage: 'capture' | 'process';
}): 'finishRetake' | 'finishSession' | 'skip' | 'none' {
  if (note.retake) return 'finishRetake';
  if (!note.recording) return 'none';
  if (note.isLast) return 'finishSession';
  return note.stage === 'capture' ? 'skip' : 'none';
}
