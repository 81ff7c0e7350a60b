// Read-only look-ups into a decoded project that every timeline builder shares: pattern
// names, the pads by index, pad note addresses and live pads.
import {
  GROUP_LETTERS,
  PADS_PER_GROUP,
  TICKS_PER_BAR,
  type GroupLetter,
  type NoteEvent,
  type ProjectModel,
  type ProjectPad,
  type ProjectPattern,
  type ProjectScene,
} from '../../project-codec';

const SCENE_KEYS = { a: 'groupA', b: 'groupB', c: 'groupC', d: 'groupD' } as const;
const LIVE_KEYS = SCENE_KEYS;
/** Pad note addresses step by 8 from pad 1 (0) to pad 12 (88). */
const PAD_ADDRESS_STEP = 8;
const LAST_PAD_ADDRESS = 88;

export function patternName(group: GroupLetter, number: number): string {
  return `${group}${String(number).padStart(2, '0')}`;
}

/** The group's pattern number in a scene; 0 means the group is silent there. */
export function scenePatternNumber(scene: ProjectScene, group: GroupLetter): number {
  return scene[SCENE_KEYS[group]] ?? 0;
}

export function withScenePatternNumber(
  scene: ProjectScene,
  group: GroupLetter,
  number: number,
): ProjectScene {
  return { ...scene, [SCENE_KEYS[group]]: number };
}

export function sceneAssignsAnyGroup(scene: ProjectScene): boolean {
  return GROUP_LETTERS.some((group) => scenePatternNumber(scene, group) > 0);
}

/** The pattern a group plays in a scene, when it names one that exists. */
export function scenePattern(
  project: ProjectModel,
  scene: ProjectScene,
  group: GroupLetter,
): ProjectPattern | undefined {
  const number = scenePatternNumber(scene, group);
  return number > 0 ? project.patterns.get(patternName(group, number)) : undefined;
}

/** Pad index 0 … 11 of a pattern note address, or null for anything that is not a pad. */
export function padIndexOfAddress(address: number): number | null {
  if (!Number.isInteger(address) || address < 0 || address > LAST_PAD_ADDRESS) return null;
  return address % PAD_ADDRESS_STEP === 0 ? address / PAD_ADDRESS_STEP : null;
}

export function padNotes(pattern: ProjectPattern): NoteEvent[] {
  return pattern.events.filter(
    (event): event is NoteEvent =>
      event.type === 'note' && padIndexOfAddress(event.padAddress) !== null,
  );
}

/** Largest tick of a pad note, 0 when the pattern has none. */
export function lastPadNoteTick(pattern: ProjectPattern): number {
  return padNotes(pattern).reduce((max, event) => Math.max(max, event.tick), 0);
}

/** Bars a pattern needs: its last pad note's bar (a note at tick 0 only still needs one). */
export function patternBars(pattern: ProjectPattern): number {
  const last = lastPadNoteTick(pattern);
  return last > 0 ? Math.ceil((last + 1) / TICKS_PER_BAR) : 1;
}

/** The group's pads keyed by pad index (`padNumber` − 1, else list position). */
export function padsByIndex(pads: readonly ProjectPad[]): Map<number, ProjectPad> {
  const byIndex = new Map<number, ProjectPad>();
  pads.forEach((pad, position) => {
    const index = pad.padNumber >= 1 ? pad.padNumber - 1 : position;
    if (index >= 0 && index < PADS_PER_GROUP) byIndex.set(index, pad);
  });
  return byIndex;
}

/** Pad indexes the group holds as live loops (their live byte is 1). */
export function livePadIndexes(project: ProjectModel, group: GroupLetter): number[] {
  const bytes = project.liveState?.[LIVE_KEYS[group]] ?? [];
  const indexes: number[] = [];
  for (let i = 0; i < PADS_PER_GROUP; i++) if (bytes[i] === 1) indexes.push(i);
  return indexes;
}

/** A group is live when one of its live pads has a sound. */
export function isLiveGroup(project: ProjectModel, group: GroupLetter): boolean {
  const pads = padsByIndex(project.groups[group]);
  return livePadIndexes(project, group).some((index) => (pads.get(index)?.soundId ?? 0) > 0);
}

/** Highest index of a scene that assigns any group, plus one; 0 when none does. */
export function usedSceneCount(scenes: readonly ProjectScene[]): number {
  for (let i = scenes.length - 1; i >= 0; i--) if (sceneAssignsAnyGroup(scenes[i])) return i + 1;
  return 0;
}
