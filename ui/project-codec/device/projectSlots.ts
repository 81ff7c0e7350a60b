// Project slot names ("P01".."P09") and the sound slots a project's pads reference.
import { isSynthSoundId } from '../../device';
import { GROUP_LETTERS, type ProjectModel } from '../codec/projectModel';

export const PROJECT_SLOTS = ['01', '02', '03', '04', '05', '06', '07', '08', '09'] as const;

/** "P3", "p03", "03" and "3" all name slot "03". */
export function normalizeProjectSlot(text: string): string {
  const trimmed = text.trim().toUpperCase();
  const digits = trimmed.startsWith('P') ? trimmed.slice(1) : trimmed;
  const value = /^\d+$/.test(digits) ? Number(digits) : NaN;
  if (!(value >= 1 && value <= 9)) {
    throw new Error(`Invalid slot: ${text}. Must be P01-P09, 01-09, or 1-9`);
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
