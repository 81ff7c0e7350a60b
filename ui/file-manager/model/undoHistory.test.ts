// The undo button names what it would undo, whichever kind of entry is the newest.
import { describe, expect, it } from 'vitest';
import { undoWhat, type UndoEntry } from './undoHistory';

describe('what the undo button names', () => {
  it.each<[UndoEntry, string]>([
    [{ type: 'rename', slot: 3, oldName: 'hit 03', nodeId: 1003 }, 'Rename of slot 3'],
    [{ type: 'move', sourceSlot: 5, targetSlot: 8, affectedProjects: [] }, 'Move of slot 5 to 8'],
    [{ type: 'swap', slotA: 2, slotB: 9, affectedProjects: ['01'] }, 'Swap of slots 2 and 9'],
    [
      { type: 'duplicate', sourceSlot: 4, targetSlot: 12, affectedProjects: [] },
      'Duplicate in slot 12',
    ],
    [
      { type: 'batchRename', entries: [{ slot: 7, oldName: 'a', nodeId: 1007 }] },
      'Rename of slot 7',
    ],
    [
      {
        type: 'batchRename',
        entries: [
          { slot: 7, oldName: 'a', nodeId: 1007 },
          { slot: 8, oldName: 'b', nodeId: 1008 },
        ],
      },
      'Rename of 2 slots',
    ],
    [{ type: 'batchMove', moves: [{ from: 1, to: 40 }] }, 'Move of 1 sample'],
    [
      {
        type: 'batchMove',
        moves: [
          { from: 1, to: 40 },
          { from: 2, to: 41 },
        ],
      },
      'Move of 2 samples',
    ],
  ])('%o: "Undo %s"', (entry, what) => expect(undoWhat(entry)).toBe(what));
});
