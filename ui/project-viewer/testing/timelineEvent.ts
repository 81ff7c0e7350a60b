// One timeline note for player tests: pad 1 of group A in scene 0, full velocity, a beat long.
import type { TimelineNoteEvent } from '../model/timelineEvents';

export function timelineEvent(
  tick: number,
  fields: Partial<TimelineNoteEvent> = {},
): TimelineNoteEvent {
  return {
    tick,
    padAddress: 0,
    midiNote: 60,
    velocity: 127,
    duration: 96,
    soundId: 1,
    sceneIndex: 0,
    clipEndTick: 384,
    patternName: 'a01',
    ...fields,
  };
}
