// Undo of slot work: a table of inverse operations, one for each kind of undo entry.
import type { SlotOverride } from '../loader/listSync';
import { undoAffectedSlots, type UndoEntry } from '../model/undoHistory';
import {
  moveSample,
  swapSamples,
  SLOT_OPERATION_DELAY_MS,
  type SlotOperationContext,
  type SlotOperationResult,
} from './slotOperations';
import { renameSound } from './slotRenames';
import { errorText } from '../../core';
import { LIST_READ_SINCE, seenRecord } from '../model/slotModel';
import { type SlotWorkCore } from './slotWorkCore';

type Kind = UndoEntry['type'];

/** An inverse's outcome: the result shown, and the rows the reload keeps as they were written. */
interface Undone {
  result: SlotOperationResult;
  overrides?: SlotOverride[];
}

type Inverse<K extends Kind> = (
  work: SlotWorkCore,
  entry: Extract<UndoEntry, { type: K }>,
  ctx: SlotOperationContext,
) => Promise<Undone>;

const MISSING: SlotOperationResult = {
  success: false,
  message: 'Cannot undo: slot data not available.  Try refreshing.',
};
const GONE: SlotOperationResult = { success: false, message: 'File no longer exists in slot.' };

/** Writes `oldName` back to a slot; answers the row it now shows, or null for an empty slot. */
async function restoreName(
  work: SlotWorkCore,
  ctx: SlotOperationContext,
  slot: number,
  oldName: string,
): Promise<SlotOverride | null> {
  const next = await renameSound(ctx.connection, work.fm.rowOf(slot), slot, oldName);
  if (!next) return null;
  const metadata = { ...(next.metadata ?? {}), name: oldName };
  return { slot, metadata, sampleName: oldName };
}

const INVERSES: { [K in Kind]: Inverse<K> } = {
  async move(work, entry, ctx) {
    const row = work.fm.rowOf(entry.targetSlot);
    if (!row) return { result: MISSING };
    const overrides = work.override(entry.sourceSlot, entry.targetSlot);
    const back = work.fm.rowOf(entry.sourceSlot);
    const result = await moveSample(
      { slot: entry.targetSlot, nodeId: row.nodeId, seen: seenRecord(row) },
      { slot: entry.sourceSlot, nodeId: entry.sourceSlot, seen: seenRecord(back) },
      { ...ctx, onProgress: work.progress(entry.targetSlot, entry.sourceSlot) },
    );
    return { result, overrides };
  },

  async swap(work, entry, ctx) {
    const ra = work.fm.rowOf(entry.slotA);
    const rb = work.fm.rowOf(entry.slotB);
    if (!ra || !rb) return { result: MISSING };
    const overrides = [
      ...work.override(entry.slotA, entry.slotB),
      ...work.override(entry.slotB, entry.slotA),
    ];
    const result = await swapSamples(
      { slot: entry.slotA, nodeId: ra.nodeId, seen: seenRecord(ra) },
      { slot: entry.slotB, nodeId: rb.nodeId, seen: seenRecord(rb) },
      { ...ctx, onProgress: work.progress(entry.slotA, entry.slotB) },
    );
    return { result, overrides };
  },

  async duplicate(work, entry, ctx) {
    const row = work.fm.rowOf(entry.targetSlot);
    if (!row) return { result: { success: false, message: 'Target slot no longer exists.' } };
    work.step(entry.sourceSlot, entry.targetSlot, 'Removing duplicate...');
    // the copy's twin stays in the source slot; a sound recorded over the copy is not deleted
    const removed = await ctx.connection.deleteSound({
      slot: entry.targetSlot,
      seen: seenRecord(row),
      nodeId: row.nodeId,
      keep: false,
      since: LIST_READ_SINCE,
    });
    if (removed.status !== 'deleted') return { result: MISSING };
    return {
      result: { success: true, message: `Removed duplicate from slot ${entry.targetSlot}.` },
    };
  },

  async batchMove(work, entry, ctx) {
    let done = 0;
    const moves = [...entry.moves].reverse();
    for (const move of moves) {
      work.step(move.to, move.from, `Reversing move ${done + 1}/${moves.length}...`);
      const row = work.fm.rowOf(move.to);
      if (!row) continue;
      const result = await moveSample(
        { slot: move.to, nodeId: row.nodeId, seen: seenRecord(row) },
        { slot: move.from, nodeId: move.from, seen: null },
        ctx,
      );
      if (result.success) done++;
    }
    const message = `Reversed ${done} of ${moves.length} moves.`;
    return { result: { success: done > 0, message } };
  },

  async rename(work, entry, ctx) {
    work.step(entry.slot, entry.slot, 'Restoring name...');
    const restored = await restoreName(work, ctx, entry.slot, entry.oldName);
    if (!restored) return { result: GONE };
    return {
      result: { success: true, message: `Restored name to "${entry.oldName}".` },
      overrides: [restored],
    };
  },

  async batchRename(work, entry, ctx) {
    const overrides: SlotOverride[] = [];
    for (const [i, item] of entry.entries.entries()) {
      if (!work.fm.rowOf(item.slot)) continue;
      if (i > 0) await work.sleep(SLOT_OPERATION_DELAY_MS);
      work.step(item.slot, item.slot, `Restoring name ${i + 1}/${entry.entries.length}...`);
      const restored = await restoreName(work, ctx, item.slot, item.oldName);
      if (restored) overrides.push(restored);
    }
    const n = overrides.length;
    if (n === 0) return { result: GONE, overrides };
    return {
      result: { success: true, message: `Restored ${n} sample ${n === 1 ? 'name' : 'names'}.` },
      overrides,
    };
  },
};

function inverseOf(work: SlotWorkCore, entry: UndoEntry, ctx: SlotOperationContext) {
  return (INVERSES[entry.type] as Inverse<Kind>)(work, entry, ctx);
}

/**
 * Undoes the newest entry holding the device; the entry leaves the history however it ends. An
 * entry `named` (the one the button showed) is undone only while it is still the newest: a
 * button drawn before a later operation never undoes that one instead.
 */
export async function undo(work: SlotWorkCore, named?: UndoEntry): Promise<void> {
  const entry = work.getState().undo[0];
  if (!entry || work.busy || (named && named !== entry)) return;
  const ctx = work.context();
  if (!ctx) return;
  const slots = undoAffectedSlots(entry);
  const [a, b] = slots.length >= 2 ? slots : [slots[0] ?? 0, slots[0] ?? 0];
  await work.exclusive(
    'the undo',
    { sourceSlot: a, targetSlot: b, sourceText: 'Undoing...', targetText: 'Undoing...' },
    async () => {
      let undone: Undone;
      try {
        undone = await inverseOf(work, entry, ctx);
      } catch (error) {
        undone = { result: { success: false, message: errorText(error, 'Undo failed') } };
      }
      work.set({ undo: work.getState().undo.filter((e) => e !== entry) });
      const { result } = undone;
      if (!result.success) {
        work.deps.notify({ color: 'red', title: 'Undo Failed', message: result.message });
        return;
      }
      work.deps.notify({ color: 'green', title: 'Undo Successful', message: result.message });
      work.markRecent(undoAffectedSlots(entry));
      await work.reloadWith(undone.overrides ?? []);
    },
  );
}
