// Sorting the slots of an optimise pass by their listed details: left alone (looped or
// multi-region), worth rewriting, or already at or below the chosen settings.
import { isLoopOrMultiRegion, type OptimisationOptions } from '../operations/optimise';
import type { SlotMap } from './slotModel';

export interface OptimiseGroups {
  looped: number[];
  reducible: number[];
  alreadyOptimal: number[];
}

export function groupOptimiseSlots(
  slots: readonly number[],
  slotMap: SlotMap,
  options: OptimisationOptions,
): OptimiseGroups {
  const groups: OptimiseGroups = { looped: [], reducible: [], alreadyOptimal: [] };
  for (const slot of [...slots].sort((a, b) => a - b)) {
    const metadata = slotMap.get(slot)?.metadata;
    if (isLoopOrMultiRegion(metadata)) {
      groups.looped.push(slot);
      continue;
    }
    const channels = Number(metadata?.channels ?? 1);
    const rate = Number(metadata?.samplerate ?? 0);
    const format = metadata?.format;
    const reducible =
      (channels > 1 && options.convertToMono) ||
      !(rate > 0) ||
      rate > options.targetSampleRate ||
      format === 's24' ||
      format === 's32';
    (reducible ? groups.reducible : groups.alreadyOptimal).push(slot);
  }
  return groups;
}
