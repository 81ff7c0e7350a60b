// The numbers the pad view's overview shows: active scenes with their patterns, and each
// pattern's event count and length.
import {
  GROUP_LETTERS,
  TICKS_PER_BAR,
  type GroupLetter,
  type ProjectModel,
} from '../../project-codec';
import { patternName, scenePatternNumber } from '../model/projectAccess';

export interface OverviewCell {
  label: string | null;
  hasEvents: boolean;
}

export interface ActiveScene {
  sceneIndex: number;
  cells: Record<GroupLetter, OverviewCell>;
}

export interface PatternDetail {
  name: string;
  events: number;
  bars: number;
}

export function activeScenes(project: ProjectModel): ActiveScene[] {
  const scenes: ActiveScene[] = [];
  project.scenes.forEach((scene, sceneIndex) => {
    const cells = {} as Record<GroupLetter, OverviewCell>;
    let active = false;
    for (const group of GROUP_LETTERS) {
      const number = scenePatternNumber(scene, group);
      const pattern = number > 0 ? project.patterns.get(patternName(group, number)) : undefined;
      const hasEvents = (pattern?.events.length ?? 0) > 0;
      if (hasEvents) active = true;
      cells[group] = {
        label: number > 0 ? `${group.toUpperCase()}${String(number).padStart(2, '0')}` : null,
        hasEvents,
      };
    }
    if (active) scenes.push({ sceneIndex, cells });
  });
  return scenes;
}

export function patternDetails(project: ProjectModel): PatternDetail[] {
  return [...project.patterns.entries()]
    .filter(([, pattern]) => pattern.events.length > 0)
    .sort(([x], [y]) => x.localeCompare(y))
    .map(([name, pattern]) => {
      const last = Math.max(...pattern.events.map((event) => event.tick));
      return {
        name: name.toUpperCase(),
        events: pattern.events.length,
        bars: Math.ceil((last + 1) / TICKS_PER_BAR),
      };
    });
}

/** The first scene that plays a pattern, for jumping to it from its row. */
export function firstSceneUsing(project: ProjectModel, name: string): number | null {
  const lower = name.toLowerCase();
  const index = project.scenes.findIndex((scene) =>
    GROUP_LETTERS.some((group) => {
      const number = scenePatternNumber(scene, group);
      return number > 0 && patternName(group, number) === lower;
    }),
  );
  return index < 0 ? null : index;
}
