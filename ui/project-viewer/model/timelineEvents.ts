// A group's notes laid out on the timeline: patterns repeated to fill their scenes, live
// pads turned into bar-long loop events, and the per-pad lanes the view draws.
import {
  OFFSET_NOT_APPLICABLE,
  TICKS_PER_BAR,
  type GroupLetter,
  type ProjectModel,
  type ProjectPad,
} from '../../project-codec';
import {
  livePadIndexes,
  padIndexOfAddress,
  padNotes,
  padsByIndex,
  patternBars,
  patternName,
  scenePattern,
  scenePatternNumber,
} from './projectAccess';
import { type BarsPerScene, barsOfScene, sceneStartTick } from './timelineMaths';

export interface TimelineNoteEvent {
  tick: number;
  padAddress: number;
  midiNote: number;
  velocity: number;
  duration: number;
  soundId: number;
  sceneIndex: number;
  clipEndTick: number;
  patternName: string;
  chokeGroup?: number;
  trimStart?: number;
  trimLength?: number;
  isGhost?: true;
  isLoop?: true;
  padVolume?: number;
  padPitchFine?: number;
  padTimeMode?: 1 | 2;
  padBpm?: number;
  padBars?: number;
}

export interface PadLane {
  padAddress: number;
  soundId: number;
  soundName: string;
  midiNote: number;
  events: TimelineNoteEvent[];
}

const LIVE_LOOP_VELOCITY = 100;
const DEFAULT_MIDI_NOTE = 60;

type PadFields = Pick<
  TimelineNoteEvent,
  | 'chokeGroup'
  | 'trimStart'
  | 'trimLength'
  | 'padVolume'
  | 'padPitchFine'
  | 'padTimeMode'
  | 'padBpm'
  | 'padBars'
>;

/** The optional event fields a pad record contributes. */
export function padEventFields(pad: ProjectPad | undefined): PadFields {
  if (!pad) return {};
  const fields: PadFields = {};
  if (pad.chokeGroup > 0) fields.chokeGroup = pad.chokeGroup;
  const { startOffset, endOffset } = pad;
  const hasTrim =
    (startOffset > 0 || endOffset > 0) &&
    startOffset !== OFFSET_NOT_APPLICABLE &&
    endOffset !== OFFSET_NOT_APPLICABLE;
  if (hasTrim && endOffset - startOffset > 0) {
    fields.trimStart = startOffset;
    fields.trimLength = endOffset - startOffset;
  }
  if (typeof pad.volume === 'number') fields.padVolume = pad.volume;
  if (typeof pad.pitchFine === 'number' && pad.pitchFine !== 0) fields.padPitchFine = pad.pitchFine;
  if (pad.timeMode === 1) {
    fields.padTimeMode = 1;
    if (typeof pad.bpm === 'number' && pad.bpm > 0) fields.padBpm = pad.bpm;
  } else if (pad.timeMode === 2) {
    fields.padTimeMode = 2;
    fields.padBars = 2 ** Math.min(2, Math.max(-2, pad.barsExponent));
  }
  return fields;
}

function sortByTick(events: TimelineNoteEvent[]): TimelineNoteEvent[] {
  return events.sort((x, y) => x.tick - y.tick);
}

export function buildGroupNoteEvents(
  project: ProjectModel,
  group: GroupLetter,
  barsPerScene: BarsPerScene = 1,
): TimelineNoteEvent[] {
  const pads = padsByIndex(project.groups[group]);
  const events: TimelineNoteEvent[] = [];
  project.scenes.forEach((scene, sceneIndex) => {
    const pattern = scenePattern(project, scene, group);
    if (!pattern) return;
    const sceneStart = sceneStartTick(sceneIndex, barsPerScene);
    const sceneTicks = barsOfScene(sceneIndex, barsPerScene) * TICKS_PER_BAR;
    const passTicks = patternBars(pattern) * TICKS_PER_BAR;
    const passes = Math.ceil(sceneTicks / passTicks);
    const name = patternName(group, scenePatternNumber(scene, group));
    const notes = padNotes(pattern);
    for (let pass = 0; pass < passes; pass++) {
      const passStart = pass * passTicks;
      if (passStart >= sceneTicks) break;
      const clipEndTick = sceneStart + Math.min(passStart + passTicks, sceneTicks);
      for (const note of notes) {
        if (passStart + note.tick >= sceneTicks) continue;
        const padIndex = padIndexOfAddress(note.padAddress) as number;
        const pad = pads.get(padIndex);
        events.push({
          tick: sceneStart + passStart + note.tick,
          padAddress: padIndex,
          midiNote: note.midiNote,
          velocity: note.velocity,
          duration: note.duration,
          soundId: pad?.soundId ?? 0,
          sceneIndex,
          clipEndTick,
          patternName: name,
          ...padEventFields(pad),
          ...(pass > 0 ? { isGhost: true as const } : {}),
        });
      }
    }
  });
  return sortByTick(events);
}

export function buildLiveLoopEvents(
  project: ProjectModel,
  group: GroupLetter,
  barsPerScene: BarsPerScene,
  livePads: readonly number[],
): TimelineNoteEvent[] {
  const pads = padsByIndex(project.groups[group]);
  const loopPads = livePads
    .map((index) => [index, pads.get(index)] as const)
    .filter((entry): entry is readonly [number, ProjectPad] => (entry[1]?.soundId ?? 0) > 0);
  const events: TimelineNoteEvent[] = [];
  project.scenes.forEach((scene, sceneIndex) => {
    const number = scenePatternNumber(scene, group);
    if (number === 0) return;
    const sceneStart = sceneStartTick(sceneIndex, barsPerScene);
    const bars = barsOfScene(sceneIndex, barsPerScene);
    for (const [padIndex, pad] of loopPads) {
      for (let bar = 0; bar < bars; bar++) {
        const tick = sceneStart + bar * TICKS_PER_BAR;
        events.push({
          tick,
          padAddress: padIndex,
          midiNote: pad.midiNote ?? DEFAULT_MIDI_NOTE,
          velocity: LIVE_LOOP_VELOCITY,
          duration: TICKS_PER_BAR,
          soundId: pad.soundId,
          sceneIndex,
          clipEndTick: tick + TICKS_PER_BAR,
          patternName: patternName(group, number),
          ...padEventFields(pad),
          isLoop: true,
          ...(bar > 0 ? { isGhost: true as const } : {}),
        });
      }
    }
  });
  return sortByTick(events);
}

/** Pattern notes with the live pads' notes replaced by their loops. */
export function buildGroupTimelineEvents(
  project: ProjectModel,
  group: GroupLetter,
  barsPerScene: BarsPerScene,
): TimelineNoteEvent[] {
  const live = livePadIndexes(project, group);
  const liveSet = new Set(live);
  const notes = buildGroupNoteEvents(project, group, barsPerScene).filter(
    (event) => !liveSet.has(event.padAddress),
  );
  return sortByTick([...notes, ...buildLiveLoopEvents(project, group, barsPerScene, live)]);
}

export function buildPadLanes(
  events: readonly TimelineNoteEvent[],
  pads: readonly ProjectPad[],
): PadLane[] {
  const lanes = new Map<number, PadLane>();
  for (const [padIndex, pad] of padsByIndex(pads)) {
    if (pad.soundId <= 0) continue;
    lanes.set(padIndex, {
      padAddress: padIndex,
      soundId: pad.soundId,
      soundName: pad.soundName || `Sound ${pad.soundId}`,
      midiNote: pad.midiNote ?? DEFAULT_MIDI_NOTE,
      events: [],
    });
  }
  for (const event of events) lanes.get(event.padAddress)?.events.push(event);
  return [...lanes.values()].sort((x, y) => x.padAddress - y.padAddress);
}
