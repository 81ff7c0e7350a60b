// Scene pickers shared by the export dialogs: "S.01" … for scenes 1 … n.
import type { ProjectScene } from '../../project-codec';
import { sceneAssignsAnyGroup } from '../model/projectAccess';

export const sceneLabel = (sceneNumber: number) => `S.${String(sceneNumber).padStart(2, '0')}`;

export function sceneChoices(sceneCount: number): { value: string; label: string }[] {
  return Array.from({ length: Math.max(1, sceneCount) }, (_, i) => ({
    value: String(i + 1),
    label: sceneLabel(i + 1),
  }));
}

/** The start and end an opening starts with: the preselected scene, else the whole song. */
export function initialSceneRange(
  sceneCount: number,
  preselectedScene: number | null | undefined,
): [number, number] {
  if (typeof preselectedScene === 'number' && preselectedScene >= 1)
    return [preselectedScene, preselectedScene];
  return [1, Math.max(1, sceneCount)];
}

export const messageOf = (error: unknown) =>
  error instanceof Error ? error.message : String(error);

/** Scenes an export offers: up to the last one that plays any group, at least one. */
export function exportSceneCount(scenes: readonly ProjectScene[]): number {
  let last = -1;
  scenes.forEach((scene, i) => {
    if (sceneAssignsAnyGroup(scene)) last = i;
  });
  return Math.max(1, last + 1);
}
