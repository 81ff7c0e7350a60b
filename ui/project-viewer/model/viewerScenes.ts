// The scene list the viewer shows: a project that never filled its scene table still gets
// scenes from its pattern names, and live groups sound in every scene that plays.
import {
  GROUP_LETTERS,
  type GroupLetter,
  type ProjectModel,
  type ProjectScene,
} from '../../project-codec';
import {
  isLiveGroup,
  patternName,
  sceneAssignsAnyGroup,
  scenePatternNumber,
  withScenePatternNumber,
} from './projectAccess';

const PATTERN_NAME = /^([a-d])(\d\d)$/;

function liveGroups(project: ProjectModel): GroupLetter[] {
  return GROUP_LETTERS.filter((group) => isLiveGroup(project, group));
}

function refersToExistingPattern(project: ProjectModel): boolean {
  return project.scenes.some((scene) =>
    GROUP_LETTERS.some((group) => {
      const number = scenePatternNumber(scene, group);
      return number > 0 && project.patterns.has(patternName(group, number));
    }),
  );
}

/** Pattern numbers above 0 per group, from names like "a01". */
function namedPatternNumbers(project: ProjectModel): Map<GroupLetter, Set<number>> {
  const numbers = new Map<GroupLetter, Set<number>>(GROUP_LETTERS.map((g) => [g, new Set()]));
  for (const name of project.patterns.keys()) {
    const match = PATTERN_NAME.exec(name);
    const number = match ? Number(match[2]) : 0;
    if (match && number > 0) numbers.get(match[1] as GroupLetter)?.add(number);
  }
  return numbers;
}

/** Sets live groups to pattern 1 in every assigning scene; the same list when nothing changed. */
function withLiveGroups(scenes: ProjectScene[], live: readonly GroupLetter[]): ProjectScene[] {
  let changed = false;
  const next = scenes.map((scene) => {
    if (!sceneAssignsAnyGroup(scene)) return scene;
    let result = scene;
    for (const group of live) {
      if (scenePatternNumber(result, group) === 0) {
        result = withScenePatternNumber(result, group, 1);
        changed = true;
      }
    }
    return result;
  });
  return changed ? next : scenes;
}

function emptyScene(sceneIndex: number): ProjectScene {
  return { sceneIndex, groupA: 0, groupB: 0, groupC: 0, groupD: 0 };
}

function withScenes(project: ProjectModel, scenes: ProjectScene[]): ProjectModel {
  return scenes === project.scenes ? project : { ...project, scenes };
}

export function normalizeViewerScenes(project: ProjectModel): ProjectModel {
  const live = liveGroups(project);
  if (refersToExistingPattern(project))
    return withScenes(project, withLiveGroups(project.scenes, live));

  const numbers = namedPatternNumbers(project);
  const highest = Math.max(0, ...[...numbers.values()].flatMap((set) => [...set]));
  if (highest === 0) {
    if (live.length === 0) return project;
    if (project.scenes.some(sceneAssignsAnyGroup)) {
      return withScenes(project, withLiveGroups(project.scenes, live));
    }
    let only = emptyScene(0);
    for (const group of live) only = withScenePatternNumber(only, group, 1);
    return { ...project, scenes: [only] };
  }

  const scenes: ProjectScene[] = [];
  for (let k = 1; k <= highest; k++) {
    if (!GROUP_LETTERS.some((group) => numbers.get(group)?.has(k))) continue;
    let scene = emptyScene(scenes.length);
    for (const group of GROUP_LETTERS) {
      if (numbers.get(group)?.has(k)) scene = withScenePatternNumber(scene, group, k);
    }
    scenes.push(scene);
  }
  return { ...project, scenes: withLiveGroups(scenes, live) };
}

/** Whether the project is only held live loops, which then run free of scene boundaries. */
export function isFreeRunningLiveProject(project: ProjectModel): boolean {
  if (refersToExistingPattern(project)) return false;
  const numbers = namedPatternNumbers(project);
  if ([...numbers.values()].some((set) => set.size > 0)) return false;
  const assigning = project.scenes.filter(sceneAssignsAnyGroup);
  if (assigning.length > 1) return false;
  if (assigning.length === 1 && project.scenes.indexOf(assigning[0]) !== 0) return false;
  return liveGroups(project).length > 0;
}
