// What the marker editor's preview plays and what it saves, in seconds from frames: the
// selection once or the loop repeated, with the sample's envelope and pan, and the points
// handed back on save (-1 for loop points while the loop is off).
import { loopRange, type MarkerFrames } from '../../waveform';

export interface PreviewVoice {
  globalAttack?: number;
  globalRelease?: number;
  globalPan?: number;
}

/** The note options of a preview of the selection, or of the loop (which repeats until stopped). */
export function previewNoteOptions(
  markers: MarkerFrames,
  rate: number,
  kind: 'selection' | 'loop',
  voice: PreviewVoice,
) {
  const loopOn = kind === 'loop';
  const loop = loopRange(markers);
  return {
    startTime: markers.start / rate,
    duration: loopOn ? undefined : (markers.end - markers.start) / rate,
    pan: voice.globalPan ?? 0,
    attack: voice.globalAttack ?? 0,
    release: voice.globalRelease ?? 15,
    loopEnabled: loopOn,
    loopOnRelease: false,
    loopStart: loop.start / rate,
    loopEnd: loop.end / rate,
  };
}

/** How long the playhead fades after a stop, in ms: the release's length, at least 150 ms. */
export const playheadFadeMs = (globalRelease = 15) =>
  Math.max(0.15, (globalRelease / 255) * 8) * 1000;

/** The points saved: start, end, loop start and loop end in seconds (-1 each with no loop). */
export function savedPoints(markers: MarkerFrames, rate: number): [number, number, number, number] {
  const { start, end, loopStart, loopEnd, loopEnabled } = markers;
  return [
    start / rate,
    end / rate,
    loopEnabled ? loopStart / rate : -1,
    loopEnabled ? loopEnd / rate : -1,
  ];
}

// A phone has no P and L keys to hint at.
export const selectionLabel = (on: boolean, phone: boolean) =>
  phone ? (on ? 'Stop' : 'Preview') : on ? 'Stop (P)' : 'Play Selection (P)';
export const loopLabel = (on: boolean, phone: boolean) =>
  phone ? (on ? 'Stop Loop Preview' : 'Preview Loop') : on ? 'Stop (L)' : 'Play Loop (L)';
