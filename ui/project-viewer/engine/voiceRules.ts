// The rules every voice follows, shared by live playback, composites and exports: when a
// note ends, how fast and loud it plays, and which part of its sound it reads.
import { computePadStretchRatio } from '../../audio';
import { TICKS_PER_BEAT, type GroupLetter } from '../../project-codec';
import {
  AutomationParam,
  automationValueAt,
  pitchSemitones,
  timeFactor,
  tuneSemitones,
} from '../model/automation';
import type { TimelineNoteEvent } from '../model/timelineEvents';
import type { CurveIndex, PadPlayMode, SceneScheduleConfig } from './types';

/** Pad volume that plays at unity-plus-six: volume 163 is +6 dB, 0 is −6 dB. */
export const PAD_VOLUME_FULL = 163;

export function ticksPerSecond(bpm: number): number {
  return (bpm / 60) * TICKS_PER_BEAT;
}

export function sceneSeconds(bars: number, bpm: number): number {
  return (bars * 4 * 60) / bpm;
}

export function isValidTempo(bpm: number): boolean {
  return Number.isFinite(bpm) && bpm > 0;
}

export function eventGroup(event: TimelineNoteEvent): GroupLetter {
  return event.patternName[0] as GroupLetter;
}

export function curveValue(
  curves: CurveIndex,
  group: GroupLetter,
  param: AutomationParam,
  tick: number,
): number | undefined {
  return automationValueAt(curves.get(group)?.get(param), tick);
}

/**
 * The tick each event is cut at by a later event: the next event of its choke group
 * (within its own group), or the next note of the same pad for one-shot and legato sounds.
 */
export function computeClipCutoffs(
  events: readonly TimelineNoteEvent[],
  getPlayMode: (soundId: number) => PadPlayMode | null | undefined,
): Map<TimelineNoteEvent, number> {
  const cutoffs = new Map<TimelineNoteEvent, number>();
  const cut = (event: TimelineNoteEvent, tick: number) => {
    const current = cutoffs.get(event);
    cutoffs.set(event, current === undefined ? tick : Math.min(current, tick));
  };
  const cutByNext = (keyOf: (event: TimelineNoteEvent) => string | null) => {
    const lastByKey = new Map<string, TimelineNoteEvent[]>();
    for (const event of events) {
      const key = keyOf(event);
      if (key === null) continue;
      const waiting = lastByKey.get(key) ?? [];
      for (const earlier of waiting) if (event.tick > earlier.tick) cut(earlier, event.tick);
      lastByKey.set(key, [...waiting.filter((e) => e.tick >= event.tick), event]);
    }
  };
  cutByNext((e) => ((e.chokeGroup ?? 0) > 0 ? `${eventGroup(e)}:${e.chokeGroup}` : null));
  cutByNext((e) => {
    const mode = getPlayMode(e.soundId);
    return mode === 'oneshot' || mode === 'legato' ? `${eventGroup(e)}:${e.padAddress}` : null;
  });
  return cutoffs;
}

/** Tick at which an event's voice stops. */
export function eventEndTick(
  event: TimelineNoteEvent,
  cutoffs: ReadonlyMap<TimelineNoteEvent, number>,
  playMode: PadPlayMode | null | undefined,
): number {
  let end = event.clipEndTick;
  const cut = cutoffs.get(event);
  if (cut !== undefined) end = Math.min(end, cut);
  if (playMode === 'key' && event.duration > 0) end = Math.min(end, event.tick + event.duration);
  return end;
}

/** Transposition in semitones from the note, the sound's root and Pitch/Tune automation. */
export function eventSemitones(
  event: TimelineNoteEvent,
  rootNote: number | null | undefined,
  curves: CurveIndex,
): number {
  const group = eventGroup(event);
  const root = typeof rootNote === 'number' ? rootNote : event.midiNote;
  const pitch = curveValue(curves, group, AutomationParam.Pitch, event.tick);
  const tune = curveValue(curves, group, AutomationParam.Tune, event.tick);
  return (
    event.midiNote -
    root +
    (pitch === undefined ? 0 : pitchSemitones(pitch)) +
    (tune === undefined ? 0 : tuneSemitones(tune))
  );
}

export function eventPlaybackRate(
  event: TimelineNoteEvent,
  rootNote: number | null | undefined,
  curves: CurveIndex,
  withTime = true,
): number {
  const rate = 2 ** (eventSemitones(event, rootNote, curves) / 12);
  if (!withTime) return rate;
  const time = curveValue(curves, eventGroup(event), AutomationParam.Time, event.tick);
  return time === undefined ? rate : rate * timeFactor(time);
}

export function padGain(event: TimelineNoteEvent, amplitude: number | undefined): number {
  if (typeof event.padVolume === 'number' && event.padVolume >= 0) {
    return 10 ** (((event.padVolume / PAD_VOLUME_FULL) * 12 - 6) / 20);
  }
  if (typeof amplitude === 'number' && Number.isFinite(amplitude)) {
    return 10 ** (((amplitude / 127) * 12 - 6) / 20);
  }
  return 1;
}

/** Velocity × pad gain × Velocity automation (Level is applied on top by the caller). */
export function eventBaseGain(
  event: TimelineNoteEvent,
  config: Pick<SceneScheduleConfig, 'getSoundGainMetadata' | 'automationCurves'>,
): number {
  const amplitude = config.getSoundGainMetadata(event.soundId)?.['sound.amplitude'];
  const velocityCurve = curveValue(
    config.automationCurves,
    eventGroup(event),
    AutomationParam.Velocity,
    event.tick,
  );
  return (
    (event.velocity / 127) *
    padGain(event, amplitude) *
    (velocityCurve === undefined ? 1 : velocityCurve / 127)
  );
}

export interface VoiceRegion {
  /** Seconds into the buffer where the trimmed region starts. */
  trimStartSeconds: number;
  /** Seconds of audio the region holds (0 when nothing remains). */
  availableSeconds: number;
  /** Time-stretch factor for tempo-synced pads; 1 plays the region as it is. */
  stretchFactor: number;
}

export function voiceRegion(
  event: TimelineNoteEvent,
  buffer: { duration: number },
  nativeRate: number | null | undefined,
  bpm: number,
): VoiceRegion {
  const rate = nativeRate && nativeRate > 0 ? nativeRate : 44100;
  const trimStartSeconds = (event.trimStart ?? 0) / rate;
  const rest = buffer.duration - trimStartSeconds;
  const trimmed = event.trimLength && event.trimLength > 0 ? event.trimLength / rate : Infinity;
  const availableSeconds = Math.max(0, Math.min(trimmed, rest));
  const stretchFactor = event.padTimeMode
    ? computePadStretchRatio({
        padTimeMode: event.padTimeMode,
        padBpm: event.padBpm ?? 0,
        padBars: event.padBars ?? 0,
        projectBpm: bpm,
        trimmedDurationSec: availableSeconds,
      })
    : 1;
  return { trimStartSeconds, availableSeconds, stretchFactor };
}
