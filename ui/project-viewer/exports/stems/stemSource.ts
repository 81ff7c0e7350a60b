// The project data a bounce needs, gathered from a decoded project and the sound cache.
import {
  GROUP_LETTERS,
  TICKS_PER_BAR,
  type GroupLetter,
  type ProjectModel,
} from '../../../project-codec';
import { buildAutomationCurves } from '../../model/automation';
import { groupFxSendLevels } from '../../model/groupMixer';
import { padsByIndex } from '../../model/projectAccess';
import { barsPerSceneFromPatterns, timelineSceneCount } from '../../model/sceneLengths';
import { buildGroupTimelineEvents } from '../../model/timelineEvents';
import type { RenderCallbacks, StemExportSource } from './renderScenes';

export function buildStemExportSource(
  project: ProjectModel,
  callbacks: RenderCallbacks,
  deviceName: string,
): StemExportSource {
  const sceneCount = timelineSceneCount(project.scenes);
  const barsPerScene = barsPerSceneFromPatterns(
    project.scenes.slice(0, sceneCount),
    project.patterns,
  );
  while (barsPerScene.length < sceneCount) barsPerScene.push(1);
  const byGroup = <T>(make: (group: GroupLetter) => T) =>
    Object.fromEntries(GROUP_LETTERS.map((g) => [g, make(g)])) as Record<GroupLetter, T>;
  return {
    noteEventsByGroup: byGroup((g) => buildGroupTimelineEvents(project, g, barsPerScene)),
    bpm: project.settings.bpm,
    barsPerScene,
    ticksPerScene: barsPerScene.map((bars) => bars * TICKS_PER_BAR),
    automationCurves: byGroup((g) => buildAutomationCurves(project, g, barsPerScene)),
    groupFxSendLevels: groupFxSendLevels(project.settings),
    fxSettings: project.fxSettings ?? null,
    deviceName,
    padSoundNames: byGroup((g) => {
      const names: Record<number, string> = {};
      for (const [index, pad] of padsByIndex(project.groups[g]))
        if (pad.soundName) names[index] = pad.soundName;
      return names;
    }),
    callbacks,
  };
}
