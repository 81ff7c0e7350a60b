// What the library keeps of each group: assigned pads, their sounds and pad kinds.
import { GROUP_LETTERS, type GroupSummary, type ProjectModel } from './projectModel';

export function buildGroupSummaries(groups: ProjectModel['groups']): GroupSummary[] {
  return GROUP_LETTERS.map((group) => {
    const assigned = groups[group].filter((pad) => pad.soundId > 0);
    const padTypes = { sample: 0, loop: 0, synth: 0 };
    for (const pad of assigned) padTypes[pad.padType]++;
    return {
      group,
      assignedPads: assigned.length,
      soundIds: [...new Set(assigned.map((pad) => pad.soundId))],
      padTypes,
    };
  });
}

/** Fills missing pad sound names from a sound id -> name map (empty names are ignored). */
export function enrichProjectSoundNames(
  model: ProjectModel,
  names: ReadonlyMap<number, string>,
): ProjectModel {
  for (const group of GROUP_LETTERS) {
    for (const pad of model.groups[group]) {
      if (pad.soundId <= 0 || pad.soundName) continue;
      const name = names.get(pad.soundId);
      if (name) pad.soundName = name;
    }
  }
  return model;
}
