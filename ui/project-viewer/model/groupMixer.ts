// The group mixer values the settings hold: four blocks of twelve floats, one per group.
import { GROUP_LETTERS, type GroupLetter, type ProjectSettings } from '../../project-codec';

const BLOCK = 12;
const SEND_OFFSET = 5;
/** The last send level sits at index 41, so shorter lists carry no send levels. */
const MIN_PARAMS_FOR_SENDS = 42;

export type GroupFxSendLevels = Partial<Record<GroupLetter, number>>;

export function groupFxSendLevels(settings: ProjectSettings | undefined): GroupFxSendLevels {
  const params = settings?.params ?? [];
  if (params.length < MIN_PARAMS_FOR_SENDS) return {};
  const levels: GroupFxSendLevels = {};
  GROUP_LETTERS.forEach((group, g) => {
    const value = params[g * BLOCK + SEND_OFFSET];
    levels[group] = Number.isFinite(value) && value > 0 ? value : 0;
  });
  return levels;
}
