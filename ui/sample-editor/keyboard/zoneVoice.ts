// What a key of the keyboard plays: the sample, its rate and span, and how long it sounds.
import type { MultisampleFile, MultisampleState } from '../state/types';
import type { ZoneMapEntry } from '../zones/zoneRanges';

export interface ZoneVoice {
  fileIndex: number;
  buffer: AudioBuffer;
  rate: number;
  start: number;
  end: number;
  loop: { start: number; end: number } | null;
  amplitude: number;
}

export function sampleForEntry(state: MultisampleState, fileIndex: number): MultisampleFile | null {
  switch (state.mode) {
    case 'single':
      return state.singleFile;
    case 'loop':
      return state.loopFile;
    case 'pitched':
      return state.pitchedFile;
    default:
      return state.multisampleFiles[fileIndex] ?? null;
  }
}

/** The voice a key starts, or none (kit mode, unmapped key, sample without audio). */
export function zoneVoice(
  state: MultisampleState,
  entry: ZoneMapEntry | undefined,
): ZoneVoice | null {
  if (state.mode === 'kit' || !entry) return null;
  const file = sampleForEntry(state, entry.fileIndex);
  if (!file?.audioBuffer) return null;
  const { pitch, amplitude } = state.globalParams;
  const speed = state.outputSettings.pitchShiftOctaves === 1 ? 2 : 1;
  const start = file.inPoint || 0;
  const end = file.outPoint || file.duration;
  const hasLoopPoints = file.loopStart >= 0 && file.loopEnd > file.loopStart;
  const looping = state.mode === 'loop' || hasLoopPoints;
  return {
    fileIndex: entry.fileIndex,
    buffer: file.audioBuffer,
    rate: 2 ** ((entry.pitchOffset + (pitch || 0)) / 12) * speed,
    start,
    end,
    loop: looping
      ? hasLoopPoints
        ? { start: file.loopStart, end: file.loopEnd }
        : { start, end }
      : null,
    amplitude: Math.round((amplitude * 100) / 127),
  };
}

/** Seconds after a release until the sample no longer shows as playing. */
export function releaseTail(release: number): number {
  return Math.max(0.15, (release / 255) * 8);
}

/** Where a sounding voice is in its sample after `elapsed` seconds, wrapping inside its loop. */
export function voicePosition(
  voice: Pick<ZoneVoice, 'rate' | 'start' | 'end' | 'loop'>,
  elapsed: number,
): number {
  const position = voice.start + elapsed * voice.rate;
  if (!voice.loop) return Math.min(position, voice.end);
  const { start, end } = voice.loop;
  const length = end - start;
  if (position < end || length <= 0) return position;
  return start + ((position - start) % length);
}
