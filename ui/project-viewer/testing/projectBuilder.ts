// Small decoded projects for the viewer's tests: only the fields the timeline reads,
// everything else at its empty value.
import {
  GROUP_LETTERS,
  buildGroupSummaries,
  emptyGroups,
  type GroupLetter,
  type PatternEvent,
  type ProjectModel,
  type ProjectPad,
  type ProjectPattern,
  type ProjectScene,
} from '../../project-codec';

export function pad(
  padNumber: number,
  soundId: number,
  fields: Partial<ProjectPad> = {},
): ProjectPad {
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
    ...fields,
  };
}

/** A pad note: `padNumber` 1 … 12 at address (pad − 1) × 8, or a raw address via `address`. */
export function note(
  tick: number,
  padNumber: number,
  fields: { midiNote?: number; velocity?: number; duration?: number; address?: number } = {},
): PatternEvent {
  return {
    type: 'note',
    tick,
    padAddress: fields.address ?? (padNumber - 1) * 8,
    midiNote: fields.midiNote ?? 60,
    velocity: fields.velocity ?? 100,
    duration: fields.duration ?? 96,
    flags: 0,
  };
}

export function automation(tick: number, target: number, value: number): PatternEvent {
  return { type: 'automation', tick, target, value };
}

export function pattern(events: PatternEvent[]): ProjectPattern {
  return { version: 1, headerSize: 4, eventCount: events.length, events };
}

/** Scene rows as [A, B, C, D] pattern numbers. */
export function scenes(rows: [number, number, number, number][]): ProjectScene[] {
  return rows.map(([groupA, groupB, groupC, groupD], sceneIndex) => ({
    sceneIndex,
    groupA,
    groupB,
    groupC,
    groupD,
  }));
}

export interface ProjectSketch {
  name?: string;
  bpm?: number;
  pads?: Partial<Record<GroupLetter, ProjectPad[]>>;
  patterns?: Record<string, PatternEvent[]>;
  scenes?: [number, number, number, number][];
  live?: Partial<Record<GroupLetter, number[]>>;
  fxType?: number;
  fxParams?: number[];
  params?: number[];
}

export function buildProject(sketch: ProjectSketch): ProjectModel {
  const groups = emptyGroups();
  for (const group of GROUP_LETTERS) groups[group] = sketch.pads?.[group] ?? [];
  const liveRow = (group: GroupLetter) => {
    const row = new Array<number>(12).fill(0);
    for (const padNumber of sketch.live?.[group] ?? []) row[padNumber - 1] = 1;
    return row;
  };
  return {
    name: sketch.name ?? 'Test',
    groups,
    settings: {
      bpm: sketch.bpm ?? 120,
      params: sketch.params ?? [],
      trailer: 0,
      trailingBytes: [0, 0],
    },
    scenes: scenes(sketch.scenes ?? []),
    patterns: new Map(
      Object.entries(sketch.patterns ?? {}).map(([name, events]) => [name, pattern(events)]),
    ),
    fxSettings:
      sketch.fxType === undefined
        ? undefined
        : {
            header: 0,
            effectType: sketch.fxType,
            params: sketch.fxParams ?? [],
            trailingBytes: [],
          },
    liveState: sketch.live
      ? { groupA: liveRow('a'), groupB: liveRow('b'), groupC: liveRow('c'), groupD: liveRow('d') }
      : undefined,
    sourceEntries: [],
    groupSummaries: buildGroupSummaries(groups),
  };
}
