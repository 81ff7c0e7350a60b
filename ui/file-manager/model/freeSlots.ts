// Finding an empty slot for a sound that cannot go back where it was.
import { categoryOfSlot, slotCategoriesForModel, type SlotMap } from './slotModel';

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

/** The first empty slot of the category that holds `slot`. */
export function findFreeSlotInCategory(
  product: string | null | undefined,
  slotMap: SlotMap,
  slot: number,
): number | null {
  const category = categoryOfSlot(slotCategoriesForModel(product), slot);
  if (!category) return null;
  for (let s = category.start; s <= category.end; s++) if (!slotMap.has(s)) return s;
  return null;
}
