// The Sound Inspector's read-only texts for one pad, and the pad's trimmed region.
import { OFFSET_NOT_APPLICABLE, type ProjectPad } from '../../project-codec';
import { PAD_VOLUME_FULL } from '../engine/voiceRules';
import { noteLabel } from './rowLayout';

const PLAY_MODES = ['One-Shot', 'Key', 'Legato'];
const TIME_MODES = ['Off', 'BPM', 'Bars'];

function offsetText(value: number): string {
  return value === OFFSET_NOT_APPLICABLE
    ? 'N/A (synth pad)'
    : `${value.toLocaleString('en-US')} samples`;
}

function semitonesText(pitchFine: number): string {
  const n = Math.round(pitchFine / 100);
  if (n > 0) return `+${n} semitones`;
  return n < 0 ? `${n} semitones` : '0 (no pitch shift)';
}

/** Trimmed region in native frames: `endOffset − startOffset` frames from `startOffset`. */
export function padTrim(
  pad: Pick<ProjectPad, 'startOffset' | 'endOffset'>,
): { start: number; length: number } | null {
  const { startOffset, endOffset } = pad;
  if (startOffset === OFFSET_NOT_APPLICABLE || endOffset === OFFSET_NOT_APPLICABLE) return null;
  if (!(startOffset > 0 || endOffset > 0) || endOffset - startOffset <= 0) return null;
  return { start: startOffset, length: endOffset - startOffset };
}

export function basicRows(pad: ProjectPad): [string, string][] {
  const rows: [string, string][] = [
    ['Volume', `${pad.volume} (${Math.round((pad.volume / PAD_VOLUME_FULL) * 100)}%)`],
    ['Pitch (Fine)', semitonesText(pad.pitchFine)],
    ['Envelope Release', `${pad.envelopeRelease} / 255`],
    ['MIDI Note', `${noteLabel(pad.midiNote)} (MIDI ${pad.midiNote})`],
    ['Mute Group', pad.chokeGroup > 0 ? 'Yes' : 'No'],
    ['Play Mode', PLAY_MODES[pad.playMode] ?? `Unknown (${pad.playMode})`],
  ];
  if (pad.padType === 'loop')
    rows.push(['Time Mode', TIME_MODES[pad.timeMode] ?? `Unknown (${pad.timeMode})`]);
  return rows;
}

export function technicalRows(pad: ProjectPad): [string, string][] {
  const trim = padTrim(pad);
  const lengthText =
    pad.endOffset === OFFSET_NOT_APPLICABLE || pad.startOffset === OFFSET_NOT_APPLICABLE
      ? offsetText(OFFSET_NOT_APPLICABLE)
      : offsetText(trim ? trim.length : 0);
  const rows: [string, string][] = [
    ['Sound ID', String(pad.soundId)],
    ['Pad Type', pad.padType],
    ['Trim Start', offsetText(pad.startOffset)],
    ['Trim Length', lengthText],
  ];
  if (typeof pad.bpm === 'number' && pad.bpm > 0) rows.push(['Loop BPM', `${pad.bpm} BPM`]);
  return rows;
}

/** Preview gain in dB and rate for a pad's own volume and fine pitch. */
export function padPreviewSettings(pad: Pick<ProjectPad, 'volume' | 'pitchFine'>) {
  return {
    gainDb: (pad.volume / PAD_VOLUME_FULL) * 12 - 6,
    playbackRate: 2 ** (pad.pitchFine / 1200),
  };
}
