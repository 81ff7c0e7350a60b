// The device metadata and TNGE WAV of a processed item.
import {
  buildTngeMetadata,
  buildTngeWav,
  suggestRootNote,
  type AudioBufferLike,
} from '../../audio';
import type { BatchSettings } from '../state/types';

/**
 * The root note written: the chosen note; for "auto" the note the source file carries (moved by
 * what processing did to its pitch) when it carries one, else the note detected in the audio.
 */
export function resolveBatchRootNote(
  buffer: AudioBufferLike,
  rootNote: BatchSettings['rootNote'],
  fileRoot?: number,
) {
  if (typeof rootNote === 'number') return rootNote;
  if (fileRoot !== undefined) return Math.min(127, Math.max(0, fileRoot));
  return suggestRootNote(buffer).midiNote;
}

type SoundSettings = Pick<
  BatchSettings,
  | 'rootNote'
  | 'sampleMode'
  | 'bpmSync'
  | 'targetBpm'
  | 'legato'
  | 'envelopeAttack'
  | 'envelopeRelease'
> &
  Partial<Pick<BatchSettings, 'amplitude' | 'pan' | 'pitchOffset'>>;

/** Play mode and tempo as the device stores them. */
export function batchPlayMode(s: SoundSettings): { playmode: string; bpm: number | null } {
  switch (s.sampleMode) {
    case 'loop':
      return { playmode: 'loop', bpm: s.bpmSync ? s.targetBpm : null };
    case 'key':
      return { playmode: s.legato ? 'legato' : 'key', bpm: null };
    default:
      return { playmode: 'oneshot', bpm: null };
  }
}

export function buildBatchTngeMetadata(
  buffer: AudioBufferLike,
  settings: SoundSettings,
  fileRoot?: number,
): { metadata: Uint8Array; rootNote: number } {
  const rootNote = resolveBatchRootNote(buffer, settings.rootNote, fileRoot);
  const { playmode, bpm } = batchPlayMode(settings);
  const metadata = buildTngeMetadata([], {
    playmode,
    rootNote,
    pitch: settings.pitchOffset ?? 0,
    pan: settings.pan ?? 0,
    amplitude: Math.round(((settings.amplitude ?? 100) / 100) * 127),
    attack: settings.envelopeAttack,
    release: settings.envelopeRelease,
    bpm,
  });
  return { metadata, rootNote };
}

/** The device rate of an item: twice the processed rate with "2x Speed". */
export const statedRate = (rate: number, octaveUp: boolean) => (octaveUp ? rate * 2 : rate);

export function buildBatchTngeWav(
  wav: Uint8Array,
  buffer: AudioBufferLike,
  settings: BatchSettings,
  fileRoot?: number,
): Uint8Array {
  const pcm = wav.subarray(44);
  const bits = settings.bitDepth <= 16 ? 16 : 24;
  const channels = settings.channels === 'mono' ? 1 : buffer.numberOfChannels;
  const { metadata, rootNote } = buildBatchTngeMetadata(buffer, settings, fileRoot);
  return buildTngeWav(
    pcm,
    metadata,
    channels,
    statedRate(settings.sampleRate, settings.octaveUp),
    bits,
    rootNote,
  );
}
