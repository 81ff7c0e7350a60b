// Finding an empty slot for a sound that cannot go back where it was.
import {
  categoryOfSlot,
  slotCategoriesForModel,
  slotRangeForModel,
  type SlotMap,
} from './slotModel';

/** The first empty slot, in table order, of the model's writable categories. */
export function findFreeUserSlot(
  product: string | null | undefined,
  slotMap: SlotMap,
  reserved: ReadonlySet<number> = new Set(),
): number | null {
  for (const category of slotCategoriesForModel(product)) {
    if (category.rom) continue;
    for (let slot = category.start; slot <= category.end; slot++)
      if (!slotMap.has(slot) && !reserved.has(slot)) return slot;
  }
  return null;
}

/** The first empty slot of the category that holds `slot`, leaving `reserved` ones alone. */
export function findFreeSlotInCategory(
  product: string | null | undefined,
  slotMap: SlotMap,
  slot: number,
  reserved: ReadonlySet<number> = new Set(),
): number | null {
  const category = categoryOfSlot(slotCategoriesForModel(product), slot);
  if (!category) return null;
  for (let s = category.start; s <= category.end; s++)
    if (!slotMap.has(s) && !reserved.has(s)) return s;
  return null;
}

/**
 * Where "Duplicate" puts a copy: the first empty, writable slot after the source in its
 * category, else before it. From a ROM category the search covers the writable categories.
 */
export function findDuplicateTarget(
  product: string | null | undefined,
  slotMap: SlotMap,
  source: number,
  isRom: (slot: number) => boolean,
): number | null {
  const table = slotCategoriesForModel(product);
  const category = categoryOfSlot(table, source);
  if (!category) return null;
  let start = category.start;
  let end = category.end;
  if (category.rom) {
    start = table.find((c) => !c.rom)?.start ?? start;
    end = table[table.length - 1]?.end ?? slotRangeForModel(product).last;
  }
  const free = (s: number) => !slotMap.has(s) && !isRom(s);
  for (let s = Math.max(start, source + 1); s <= end; s++) if (free(s)) return s;
  for (let s = start; s < source; s++) if (free(s)) return s;
  return null;
}
