// The decoded form of a device project archive and of each of its members.

export const GROUP_LETTERS = ['a', 'b', 'c', 'd'] as const;
export type GroupLetter = (typeof GROUP_LETTERS)[number];
export const PADS_PER_GROUP = 12;
/** Tempo read for a project that stores none, or stores one that is unusable. */
export const DEFAULT_PROJECT_BPM = 134;
/** Project time: pattern ticks per quarter-note beat, and per four-beat bar. */
export const TICKS_PER_BEAT = 96;
export const TICKS_PER_BAR = 384;
/** Start and end offsets of pads that play no sample. */
export const OFFSET_NOT_APPLICABLE = 0xffffffff;

export type PadType = 'sample' | 'loop' | 'synth';

export interface ProjectPad {
  padNumber: number;
  soundId: number;
  startOffset: number;
  endOffset: number;
  bpm: number | null;
  volume: number;
  pitchFine: number;
  unknown1: [number, number];
  envelopeRelease: number;
  timeMode: number;
  chokeGroup: number;
  playMode: number;
  midiNote: number;
  barsExponent: number;
  unknown2: number;
  unknown3: number;
  unknown4: number;
  padType: PadType;
  soundName?: string;
  rawBytes?: Uint8Array;
}

export interface ProjectSettings {
  bpm: number;
  params: number[];
  trailer: number;
  trailingBytes: [number, number];
  rawBytes?: Uint8Array;
}

export interface ProjectScene {
  sceneIndex: number;
  groupA: number;
  groupB: number;
  groupC: number;
  groupD: number;
}

export interface NoteEvent {
  type: 'note';
  tick: number;
  padAddress: number;
  midiNote: number;
  velocity: number;
  duration: number;
  flags: number;
  rawBytes?: Uint8Array;
}

export interface AutomationEvent {
  type: 'automation';
  tick: number;
  target: number;
  value: number;
  rawBytes?: Uint8Array;
}

export type PatternEvent = NoteEvent | AutomationEvent;

export interface ProjectPattern {
  version: number;
  headerSize: 4 | 6;
  eventCount: number;
  events: PatternEvent[];
}

export interface FxSettings {
  header: number;
  effectType: number;
  params: number[];
  trailingBytes: number[];
  rawBytes?: Uint8Array;
}

export interface LiveState {
  groupA: number[];
  groupB: number[];
  groupC: number[];
  groupD: number[];
}

export interface GroupSummary {
  group: GroupLetter;
  assignedPads: number;
  soundIds: number[];
  padTypes: { sample: number; loop: number; synth: number };
}

export interface SourceEntry {
  name: string;
  typeflag: string;
  header: Uint8Array;
}

export interface ProjectModel {
  name: string;
  groups: Record<GroupLetter, ProjectPad[]>;
  settings: ProjectSettings;
  scenes: ProjectScene[];
  scenesRawBytes?: Uint8Array;
  patterns: Map<string, ProjectPattern>;
  fxSettings?: FxSettings;
  liveState?: LiveState;
  sourceEntries: SourceEntry[];
  unknownEntries?: Map<string, Uint8Array>;
  groupSummaries: GroupSummary[];
}

export function emptyGroups(): Record<GroupLetter, ProjectPad[]> {
  return { a: [], b: [], c: [], d: [] };
}

export function isGroupLetter(text: string): text is GroupLetter {
  return (GROUP_LETTERS as readonly string[]).includes(text);
}

/** The member name of pad `padNumber` of group `group`. */
export function padMemberName(group: GroupLetter, padNumber: number): string {
  return `pads/${group}/p${String(padNumber).padStart(2, '0')}`;
}

/** Group and pad of a canonical pad member name, or null. */
export function parsePadMemberName(name: string): { group: GroupLetter; padNumber: number } | null {
  const match = /^pads\/([a-d])\/p(\d\d)$/.exec(name);
  if (!match) return null;
  const padNumber = Number(match[2]);
  if (padNumber < 1 || padNumber > PADS_PER_GROUP) return null;
  return { group: match[1] as GroupLetter, padNumber };
}

/** The tempo a consumer should use: the stored one when it is a finite number above 0, else 134. */
export function normalizeProjectBpm(value: number | null | undefined): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0
    ? value
    : DEFAULT_PROJECT_BPM;
}
