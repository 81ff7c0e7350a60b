// Per-group timeline data for the view, recomputed only when the project, the scene
// lengths, the scene layout or the set of expanded groups changes.
import { useMemo } from 'react';
import { GROUP_LETTERS, type GroupLetter, type ProjectModel } from '../../project-codec';
import { type AutomationCurve, buildAutomationCurves } from './automation';
import { scenePatternNumber } from './projectAccess';
import { type BarsPerScene, type SceneBoundary } from './timelineMaths';
import {
  type PadLane,
  type TimelineNoteEvent,
  buildGroupTimelineEvents,
  buildPadLanes,
} from './timelineEvents';

export interface GroupTimelineData {
  sceneData: { sceneIndex: number; patternVariant: number }[];
  automationCurves: AutomationCurve[];
  noteEvents: TimelineNoteEvent[];
  noteEventsByScene: Map<number, TimelineNoteEvent[]>;
  padLanes: PadLane[];
  activePadCounts: number;
}

export type ProjectTimelineData = Record<GroupLetter, GroupTimelineData>;

export function computeProjectTimeline(
  project: ProjectModel,
  barsPerScene: BarsPerScene,
  boundaries: readonly SceneBoundary[],
  expandedGroups: ReadonlySet<GroupLetter>,
): ProjectTimelineData {
  const data = {} as ProjectTimelineData;
  for (const group of GROUP_LETTERS) {
    const noteEvents = buildGroupTimelineEvents(project, group, barsPerScene);
    const noteEventsByScene = new Map<number, TimelineNoteEvent[]>();
    for (const event of noteEvents) {
      const list = noteEventsByScene.get(event.sceneIndex);
      if (list) list.push(event);
      else noteEventsByScene.set(event.sceneIndex, [event]);
    }
    data[group] = {
      sceneData: boundaries.map(({ sceneIndex }) => ({
        sceneIndex,
        patternVariant: project.scenes[sceneIndex]
          ? scenePatternNumber(project.scenes[sceneIndex], group)
          : 0,
      })),
      automationCurves: buildAutomationCurves(project, group, barsPerScene),
      noteEvents,
      noteEventsByScene,
      padLanes: expandedGroups.has(group) ? buildPadLanes(noteEvents, project.groups[group]) : [],
      activePadCounts: new Set(noteEvents.map((event) => event.padAddress)).size,
    };
  }
  return data;
}

export function useProjectTimeline(
  project: ProjectModel,
  barsPerScene: BarsPerScene,
  boundaries: readonly SceneBoundary[],
  expandedGroups: ReadonlySet<GroupLetter>,
): ProjectTimelineData {
  const expandedKey = GROUP_LETTERS.filter((g) => expandedGroups.has(g)).join('');
  const barsKey = typeof barsPerScene === 'number' ? String(barsPerScene) : barsPerScene.join(',');
  return useMemo(
    () =>
      computeProjectTimeline(
        project,
        barsPerScene,
        boundaries,
        new Set(expandedKey) as Set<GroupLetter>,
      ),
    // the keys stand for the array and set inputs, which callers rebuild on every render
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [project, barsKey, boundaries.length, expandedKey],
  );
}
