// Batch renaming: a name pattern with running numbers, the current name and the slot.
export const DEFAULT_RENAME_PATTERN = 'Sample {nn}';
export const RENAME_PATTERN_LIMIT = 32;

/** The name of the index-th renamed slot: "{nn}", "{n}", "{name}", "{slot}" replaced, cut to 16. */
export function applyRenamePattern(
  pattern: string,
  index: number,
  startNumber: number,
  currentName: string,
  slot: number,
): string {
  const n = startNumber + index;
  return pattern
    .replaceAll('{nn}', String(n).padStart(2, '0'))
    .replaceAll('{n}', String(n))
    .replaceAll('{name}', currentName)
    .replaceAll('{slot}', String(slot))
    .slice(0, 16);
}

/** New names for the selected slots (ascending), and whether any two coincide. */
export function planBatchRename(
  slots: readonly number[],
  pattern: string,
  startNumber: number,
  nameOf: (slot: number) => string,
): { renames: { slot: number; current: string; newName: string }[]; hasDuplicates: boolean } {
  const renames = [...slots]
    .sort((a, b) => a - b)
    .map((slot, i) => ({
      slot,
      current: nameOf(slot),
      newName: applyRenamePattern(pattern, i, startNumber, nameOf(slot), slot),
    }));
  const names = renames.map((r) => r.newName);
  return { renames, hasDuplicates: new Set(names).size !== names.length };
}
