// The undo history of slot operations: newest first, the ten newest kept.
export type UndoEntry =
  | { type: 'move'; sourceSlot: number; targetSlot: number; affectedProjects: string[] }
  | { type: 'swap'; slotA: number; slotB: number; affectedProjects: string[] }
  | { type: 'duplicate'; sourceSlot: number; targetSlot: number; affectedProjects: string[] }
  | { type: 'rename'; slot: number; oldName: string; nodeId: number }
  | { type: 'batchRename'; entries: { slot: number; oldName: string; nodeId: number }[] }
  | { type: 'batchMove'; moves: { from: number; to: number }[] };

export const UNDO_LIMIT = 10;

/**
 * Puts the entry first and keeps the ten newest. A duplicate's push does not trim (the next
 * push does), so undoing a duplicate right away never costs an older entry.
 */
export function pushUndo(history: readonly UndoEntry[], entry: UndoEntry): UndoEntry[] {
  const next = [entry, ...history];
  return entry.type === 'duplicate' ? next : next.slice(0, UNDO_LIMIT);
}

/** The slots an entry touched, to mark them recently operated after its undo. */
export function undoAffectedSlots(entry: UndoEntry): number[] {
  switch (entry.type) {
    case 'move':
    case 'duplicate':
      return [entry.sourceSlot, entry.targetSlot];
    case 'swap':
      return [entry.slotA, entry.slotB];
    case 'rename':
      return [entry.slot];
    case 'batchRename':
      return entry.entries.map((e) => e.slot);
    case 'batchMove':
      return [];
  }
}

const samples = (n: number) => `${n} ${n === 1 ? 'sample' : 'samples'}`;

/**
 * What undoing the entry undoes, as its button names it after "Undo": "Rename of slot 3",
 * "Move of slot 5 to 8", "Swap of slots 2 and 9".
 */
export function undoWhat(entry: UndoEntry): string {
  switch (entry.type) {
    case 'move':
      return `Move of slot ${entry.sourceSlot} to ${entry.targetSlot}`;
    case 'swap':
      return `Swap of slots ${entry.slotA} and ${entry.slotB}`;
    case 'duplicate':
      return `Duplicate in slot ${entry.targetSlot}`;
    case 'rename':
      return `Rename of slot ${entry.slot}`;
    case 'batchRename':
      return entry.entries.length === 1
        ? `Rename of slot ${entry.entries[0].slot}`
        : `Rename of ${entry.entries.length} slots`;
    case 'batchMove':
      return `Move of ${samples(entry.moves.length)}`;
  }
}
