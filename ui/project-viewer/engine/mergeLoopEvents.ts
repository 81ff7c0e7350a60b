// Consecutive bars of one live loop joined into one continuous voice, as long as nothing
// that changes its sound happens at the join.
import { AutomationParam, envelopeOffset } from '../model/automation';
import type { TimelineNoteEvent } from '../model/timelineEvents';
import type { CurveIndex } from './types';
import { curveValue, eventGroup, eventPlaybackRate } from './voiceRules';

const RATE_TOLERANCE = 1e-12;

function loopKey(event: TimelineNoteEvent): string {
  return [
    eventGroup(event),
    event.padAddress,
    event.soundId,
    event.midiNote,
    event.trimStart ?? '',
    event.trimLength ?? '',
    event.padPitchFine ?? '',
    event.padVolume ?? '',
    event.velocity,
    event.chokeGroup ?? '',
  ].join('|');
}

/** Whether the sound-shaping automation reads the same at both ticks. */
function sameAutomation(
  curves: CurveIndex,
  earlier: TimelineNoteEvent,
  later: TimelineNoteEvent,
): boolean {
  const group = eventGroup(earlier);
  const rateAt = (event: TimelineNoteEvent) => eventPlaybackRate(event, event.midiNote, curves);
  if (Math.abs(rateAt(earlier) - rateAt(later)) > RATE_TOLERANCE) return false;
  const read = (param: AutomationParam, tick: number) => curveValue(curves, group, param, tick);
  if (read(AutomationParam.Velocity, earlier.tick) !== read(AutomationParam.Velocity, later.tick))
    return false;
  for (const param of [AutomationParam.Attack, AutomationParam.Release]) {
    const a = read(param, earlier.tick);
    const b = read(param, later.tick);
    if (
      (a === undefined ? undefined : envelopeOffset(a)) !==
      (b === undefined ? undefined : envelopeOffset(b))
    ) {
      return false;
    }
  }
  return true;
}

export function mergeLoopEvents(
  events: readonly TimelineNoteEvent[],
  curves: CurveIndex,
): TimelineNoteEvent[] {
  const sorted = [...events].sort((x, y) => x.tick - y.tick);
  const result: TimelineNoteEvent[] = [];
  const lastByKey = new Map<string, TimelineNoteEvent>();
  for (const event of sorted) {
    if (!event.isLoop) {
      result.push(event);
      continue;
    }
    const key = loopKey(event);
    const previous = lastByKey.get(key);
    const chokedAcrossScenes =
      previous !== undefined &&
      previous.sceneIndex !== event.sceneIndex &&
      ((previous.chokeGroup ?? 0) > 0 || (event.chokeGroup ?? 0) > 0);
    if (
      previous &&
      previous.clipEndTick === event.tick &&
      !chokedAcrossScenes &&
      sameAutomation(curves, previous, event)
    ) {
      previous.clipEndTick = event.clipEndTick;
      previous.duration = previous.clipEndTick - previous.tick;
      continue;
    }
    const copy: TimelineNoteEvent = { ...event, duration: event.clipEndTick - event.tick };
    delete copy.isGhost;
    result.push(copy);
    lastByKey.set(key, copy);
  }
  return result.sort((x, y) => x.tick - y.tick);
}
