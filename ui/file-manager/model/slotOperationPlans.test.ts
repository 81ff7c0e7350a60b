import { describe, expect, it } from 'vitest';
import { orderBatchMoves, planBatchMove } from './batchMovePlan';
import { pushUndo, type UndoEntry } from './undoHistory';

/** The slots every supported model has. */
const SLOTS = { first: 1, last: 999 };

describe('batch move plan', () => {
  it('plans {10, 11, 12} onto 11 and runs the pairs back to front', () => {
    const plan = planBatchMove([12, 10, 11], 11, (s) => [10, 11, 12].includes(s), SLOTS);
    expect(plan).toMatchObject({ kind: 'plan', occupiedTargets: [], last: 13 });
    if (plan.kind !== 'plan') return;
    expect(plan.pairs).toEqual([
      { from: 10, to: 11 },
      { from: 11, to: 12 },
      { from: 12, to: 13 },
    ]);
    expect(orderBatchMoves(plan.pairs)).toEqual([
      { from: 12, to: 13 },
      { from: 11, to: 12 },
      { from: 10, to: 11 },
    ]);
  });

  it('refuses a range past slot 999', () => {
    expect(planBatchMove([998, 999], 999, () => true, SLOTS)).toEqual({
      kind: 'outOfRange',
      message: 'Target range (999-1000) exceeds slot 999.',
    });
  });

  it('drops pairs already in place but keeps their numbers; reports occupied targets', () => {
    const plan = planBatchMove([5, 7], 5, (s) => s === 6 || s === 5 || s === 7, SLOTS);
    expect(plan).toMatchObject({ kind: 'plan', pairs: [{ from: 7, to: 6 }], occupiedTargets: [6] });
    expect(planBatchMove([5], 5, () => true, SLOTS)).toEqual({ kind: 'empty' });
  });

  it('appends pairs caught in a cycle in plan order', () => {
    // 1→2 and 2→1 wait for each other; 5→9 is free
    expect(
      orderBatchMoves([
        { from: 1, to: 2 },
        { from: 2, to: 1 },
        { from: 5, to: 9 },
      ]),
    ).toEqual([
      { from: 5, to: 9 },
      { from: 1, to: 2 },
      { from: 2, to: 1 },
    ]);
  });
});

describe('undo history', () => {
  const move = (n: number): UndoEntry => ({
    type: 'move',
    sourceSlot: n,
    targetSlot: n + 1,
    affectedProjects: [],
  });

  it('keeps the ten newest, newest first', () => {
    let history: UndoEntry[] = [];
    for (let i = 1; i <= 11; i++) history = pushUndo(history, move(i));
    expect(history.map((e) => (e.type === 'move' ? e.sourceSlot : 0))).toEqual([
      11, 10, 9, 8, 7, 6, 5, 4, 3, 2,
    ]);
  });

  it('a duplicate is pushed without trimming; the next push trims', () => {
    let history: UndoEntry[] = [];
    for (let i = 1; i <= 10; i++) history = pushUndo(history, move(i));
    history = pushUndo(history, {
      type: 'duplicate',
      sourceSlot: 1,
      targetSlot: 2,
      affectedProjects: [],
    });
    expect(history).toHaveLength(11);
    history = pushUndo(history, move(99));
    expect(history).toHaveLength(10);
    expect(history[1].type).toBe('duplicate');
  });
});
