// Project slot names ("P01".."P09") and the sound slots a project's pads reference.
import { isSynthSoundId, projectNumbersOf } from '../../device';
import { GROUP_LETTERS, type ProjectModel } from '../codec/projectModel';

/** The project folders every model has, "01" to "09". */
export const PROJECT_SLOTS: readonly string[] = (() => {
  const { first, last } = projectNumbersOf(null);
  return Array.from({ length: last - first + 1 }, (_, i) => String(first + i).padStart(2, '0'));
})();

/** "P3", "p03", "03" and "3" all name slot "03". */
export function normalizeProjectSlot(text: string): string {
  const trimmed = text.trim().toUpperCase();
  const digits = trimmed.startsWith('P') ? trimmed.slice(1) : trimmed;
  const value = /^\d+$/.test(digits) ? Number(digits) : NaN;
  const { first, last } = projectNumbersOf(null);
  if (!(value >= first && value <= last)) {
    const two = (n: number) => String(n).padStart(2, '0');
    throw new Error(
      `Invalid slot: ${text}. Must be P${two(first)}-P${two(last)}, ${two(first)}-${two(last)}, or ${first}-${last}`,
    );
  }
  return String(value).padStart(2, '0');
}

/** Distinct sample sound ids of all pads (synth sounds excluded), in group and pad order. */
export function collectProjectSoundIds(groups: ProjectModel['groups']): number[] {
  const ids: number[] = [];
  for (const group of GROUP_LETTERS) {
    for (const pad of groups[group]) {
      if (pad.soundId > 0 && !isSynthSoundId(pad.soundId) && !ids.includes(pad.soundId)) {
        ids.push(pad.soundId);
      }
    }
  }
  return ids;
}
