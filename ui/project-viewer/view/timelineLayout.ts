// What the timeline view works out from the project and its controls: the scenes' lengths
// and places at a zoom, the player's configuration, the pad an inspector opens, the scene
// under a click.
import {
  GROUP_LETTERS,
  TICKS_PER_BAR,
  type GroupLetter,
  type ProjectModel,
  type ProjectPad,
} from '../../project-codec';
import type { CurveIndex, ProjectPlaybackConfig } from '../engine/types';
import type { GroupFxSendLevels } from '../model/groupMixer';
import { padsByIndex } from '../model/projectAccess';
import { barsPerSceneFromPatterns, timelineSceneCount } from '../model/sceneLengths';
import type { PadLane } from '../model/timelineEvents';
import {
  computeSceneBoundaries,
  pixelsToTicks,
  sceneAtTick,
  ticksToPixels,
  type SceneBoundary,
} from '../model/timelineMaths';
import type { ProjectTimelineData } from '../model/useProjectTimeline';
import { HEADER_WIDTH } from '../rows/rowLayout';

export interface SceneLayout {
  sceneCount: number;
  barsPerScene: number[];
}

export function sceneLayout(project: ProjectModel): SceneLayout {
  const sceneCount = timelineSceneCount(project.scenes);
  return {
    sceneCount,
    barsPerScene: barsPerSceneFromPatterns(project.scenes.slice(0, sceneCount), project.patterns),
  };
}

export interface TimelineExtent {
  boundaries: SceneBoundary[];
  totalTicks: number;
  /** At least one, so an empty project still draws a bar. */
  totalBars: number;
  /** Pixels from the first tick to the last, the header not counted. */
  width: number;
}

export function timelineExtent(
  { sceneCount, barsPerScene }: SceneLayout,
  pixelsPerBeat: number,
): TimelineExtent {
  const boundaries = computeSceneBoundaries(sceneCount, pixelsPerBeat, barsPerScene);
  const totalTicks = boundaries.length > 0 ? boundaries[boundaries.length - 1].endTick : 0;
  return {
    boundaries,
    totalTicks,
    totalBars: Math.max(1, Math.round(totalTicks / TICKS_PER_BAR)),
    width: ticksToPixels(totalTicks, pixelsPerBeat),
  };
}

/** Every group's automation curves by parameter, as the scene scheduler reads them. */
export function curveIndexOf(data: ProjectTimelineData): CurveIndex {
  return new Map(
    GROUP_LETTERS.map((group) => [
      group,
      new Map(data[group].automationCurves.map((curve) => [curve.ccType, curve])),
    ]),
  );
}

export function padLanesOf(data: ProjectTimelineData): Record<GroupLetter, PadLane[]> {
  return Object.fromEntries(GROUP_LETTERS.map((g) => [g, data[g].padLanes])) as Record<
    GroupLetter,
    PadLane[]
  >;
}

export interface PlaybackInputs {
  project: ProjectModel;
  data: ProjectTimelineData;
  layout: SceneLayout;
  sounds: Omit<ProjectPlaybackConfig, keyof PlaybackOwnFields>;
  /** The project's effect, or none while the user has it off. */
  effectOn: boolean;
  sendLevels: GroupFxSendLevels;
  modelName: string;
  freeRunning: boolean;
}

type PlaybackOwnFields = Pick<
  ProjectPlaybackConfig,
  | 'noteEvents'
  | 'bpm'
  | 'sceneCount'
  | 'ticksPerScene'
  | 'automationCurves'
  | 'fxSettings'
  | 'groupFxSendLevels'
  | 'deviceName'
  | 'freeRunningLiveLoops'
>;

export function timelinePlaybackConfig({
  project,
  data,
  layout,
  sounds,
  effectOn,
  sendLevels,
  modelName,
  freeRunning,
}: PlaybackInputs): ProjectPlaybackConfig {
  const fxSettings = effectOn ? project.fxSettings : null;
  return {
    noteEvents: GROUP_LETTERS.flatMap((g) => data[g].noteEvents),
    ...sounds,
    bpm: project.settings.bpm,
    sceneCount: layout.sceneCount,
    ticksPerScene: layout.barsPerScene.map((bars) => bars * TICKS_PER_BAR),
    automationCurves: Object.fromEntries(GROUP_LETTERS.map((g) => [g, data[g].automationCurves])),
    fxSettings,
    groupFxSendLevels: sendLevels,
    deviceName: modelName,
    freeRunningLiveLoops: freeRunning,
  };
}

/**
 * The pad the inspector opens for a sound: in the group it was asked from first, then in
 * the other groups in order; null when no pad plays the sound.
 */
export function padPlayingSound(
  project: ProjectModel,
  group: GroupLetter,
  soundId: number,
): { group: GroupLetter; padNumber: number } | null {
  const order = [group, ...GROUP_LETTERS.filter((g) => g !== group)];
  for (const g of order) {
    const pad = [...padsByIndex(project.groups[g]).values()].find((p) => p.soundId === soundId);
    if (pad) return { group: g, padNumber: pad.padNumber };
  }
  return null;
}

export function inspectedPad(
  project: ProjectModel,
  inspector: { group: GroupLetter; padNumber: number } | null,
): ProjectPad | null {
  if (!inspector) return null;
  return project.groups[inspector.group].find((p) => p.padNumber === inspector.padNumber) ?? null;
}

/**
 * The scene under a click on the timeline, from the click's distance to the scroll area's
 * left edge; null on the sticky row headers.
 */
export function sceneAtClick(
  offsetX: number,
  scrollLeft: number,
  boundaries: readonly SceneBoundary[],
  pixelsPerBeat: number,
): number | null {
  const x = offsetX + scrollLeft - HEADER_WIDTH;
  if (x < 0 || offsetX < HEADER_WIDTH) return null;
  return sceneAtTick(boundaries, pixelsToTicks(x, pixelsPerBeat));
}

/** The set with the value added, or removed when it was in it. */
export function toggled<T>(set: ReadonlySet<T>, value: T): ReadonlySet<T> {
  const next = new Set(set);
  if (next.has(value)) next.delete(value);
  else next.add(value);
  return next;
}
