// How long each scene lasts: as long as the longest pattern it plays, at least one bar.
import { GROUP_LETTERS, type ProjectModel, type ProjectScene } from '../../project-codec';
import { patternBars, scenePattern, usedSceneCount } from './projectAccess';

/** Scenes the timeline lays out: every used scene, and never fewer than four. */
export const MIN_TIMELINE_SCENES = 4;

export function barsPerSceneFromPatterns(
  scenes: readonly ProjectScene[],
  patterns: ProjectModel['patterns'],
): number[] {
  const project = { patterns } as ProjectModel;
  return scenes.map((scene) =>
    GROUP_LETTERS.reduce((bars, group) => {
      const pattern = scenePattern(project, scene, group);
      return pattern ? Math.max(bars, patternBars(pattern)) : bars;
    }, 1),
  );
}

export function timelineSceneCount(scenes: readonly ProjectScene[]): number {
  return Math.max(usedSceneCount(scenes), MIN_TIMELINE_SCENES);
}
