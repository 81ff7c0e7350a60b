// Small decoded projects for the statistics tests: only the fields the statistics read.
import {
  buildGroupSummaries,
  emptyGroups,
  GROUP_LETTERS,
  type GroupLetter,
  type ProjectModel,
  type ProjectPad,
} from '../../../project-codec';
import type { DecodedInsightsProject, InsightsProjectSummary } from '../insightsInputs';

export interface ModelShape {
  pads?: Partial<Record<GroupLetter, number[]>>;
  params?: Record<number, number>;
  effectType?: number;
  noteTicks?: number[];
  bpm?: number;
  scenes?: Array<[number, number, number, number]>;
}

function pad(padNumber: number, soundId: number): ProjectPad {
  return {
    padNumber,
    soundId,
    startOffset: 0,
    endOffset: 0,
    bpm: null,
    volume: 100,
    pitchFine: 0,
    unknown1: [0, 0],
    envelopeRelease: 0,
    timeMode: 0,
    chokeGroup: 0,
    playMode: 0,
    midiNote: 60,
    barsExponent: 0,
    unknown2: 0,
    unknown3: 0,
    unknown4: 0,
    padType: 'sample',
  };
}

export function model(shape: ModelShape = {}): ProjectModel {
  const groups = emptyGroups();
  for (const group of GROUP_LETTERS)
    groups[group] = (shape.pads?.[group] ?? []).map((id, i) => pad(i + 1, id));
  const params = new Array<number>(48).fill(0);
  for (const [index, value] of Object.entries(shape.params ?? {})) params[Number(index)] = value;
  const events = (shape.noteTicks ?? []).map((tick) => ({
    type: 'note' as const,
    tick,
    padAddress: 0,
    midiNote: 60,
    velocity: 100,
    duration: 12,
    flags: 0,
  }));
  return {
    name: 'fixture',
    groups,
    settings: { bpm: shape.bpm ?? 120, params, trailer: 0, trailingBytes: [0, 0] },
    scenes: (shape.scenes ?? []).map(([groupA, groupB, groupC, groupD], sceneIndex) => ({
      sceneIndex,
      groupA,
      groupB,
      groupC,
      groupD,
    })),
    patterns: new Map(
      events.length
        ? [['a01', { version: 1, headerSize: 4, eventCount: events.length, events }]]
        : [],
    ),
    fxSettings:
      shape.effectType === undefined
        ? undefined
        : { header: 0, effectType: shape.effectType, params: [], trailingBytes: [] },
    sourceEntries: [],
    groupSummaries: buildGroupSummaries(groups),
  };
}

export function decoded(
  id: string,
  shape: ModelShape = {},
  modifiedAt = 0,
): DecodedInsightsProject {
  return {
    id,
    name: id,
    modifiedAt,
    project: model(shape),
    patternCount: 0,
    sceneCount: 0,
    noteCount: 0,
  };
}

/** A library summary whose group a holds `soundIds`. */
export function summary(
  id: string,
  soundIds: number[],
  extra: Partial<InsightsProjectSummary> = {},
): InsightsProjectSummary {
  return {
    id,
    name: id,
    bpm: 120,
    groups: [
      {
        group: 'a',
        assignedPads: soundIds.length,
        soundIds,
        padTypes: { sample: 0, loop: 0, synth: 0 },
      },
    ],
    createdAt: 0,
    modifiedAt: 0,
    ...extra,
  };
}
