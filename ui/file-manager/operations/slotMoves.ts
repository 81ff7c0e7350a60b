// Moves, swaps, batch moves and duplicates on the device, each one undo entry.
import { errorText, sessionLog } from '../../core';
import { loopPointsLostNote } from '../../device';
import { orderBatchMoves, type SlotMove } from '../model/batchMovePlan';
import { seenRecord, slotDisplayName } from '../model/slotModel';
import {
  duplicateSample,
  moveSample,
  swapSamples,
  type SlotOperationResult,
} from './slotOperations';
import { type SlotWorkCore } from './slotWorkCore';
import { romSlotsNotice } from './slotWorkNotices';

const working = (sourceSlot: number, targetSlot: number, targetText = 'Working...') => ({
  sourceSlot,
  targetSlot,
  sourceText: 'Working...',
  targetText,
});

export async function moveOrSwap(
  work: SlotWorkCore,
  source: number,
  target: number,
  affectedProjects: string[],
): Promise<void> {
  const { fm, deps } = work;
  const from = fm.rowOf(source);
  if (!from) return;
  const to = fm.rowOf(target);
  const isSwap = to !== undefined;
  const rom = (isSwap ? [source, target] : [target]).filter((s) => fm.isRomSlot(s));
  if (rom.length > 0) {
    deps.notify(romSlotsNotice(rom));
    return;
  }
  const ctx = work.context(work.progress(source, target));
  if (!ctx) return;
  // what each slot shows afterwards comes from the rows as they stood before: the writes
  // themselves bring fresh records into the list while they run
  const overrides = isSwap
    ? [...work.override(target, source), ...work.override(source, target)]
    : work.override(target, source);
  await work.exclusive(isSwap ? 'the swap' : 'the move', working(source, target), async () => {
    try {
      const a = { slot: source, nodeId: from.nodeId, seen: seenRecord(from) };
      const result = isSwap
        ? await swapSamples(a, { slot: target, nodeId: to.nodeId, seen: seenRecord(to) }, ctx)
        : await moveSample(a, { slot: target, nodeId: target, seen: null }, ctx);
      if (!result.success) {
        deps.notify({
          color: 'red',
          title: isSwap ? 'Swap Failed' : 'Move Failed',
          message: result.message,
        });
        await fm.loadFiles();
        return;
      }
      work.pushUndo(
        isSwap
          ? { type: 'swap', slotA: source, slotB: target, affectedProjects }
          : { type: 'move', sourceSlot: source, targetSlot: target, affectedProjects },
      );
      deps.notify({
        color: 'green',
        title: isSwap ? 'Samples Swapped' : 'Sample Moved',
        message: result.message,
      });
      if (result.warning)
        deps.notify({ color: 'yellow', title: 'Warning', message: result.warning });
      work.markRecent([source, target]);
      await work.reloadWith(overrides);
    } catch (error) {
      deps.notify({
        color: 'red',
        title: 'Operation Failed',
        message: errorText(error, 'Operation failed'),
      });
    }
  });
}

export async function batchMove(work: SlotWorkCore, pairs: SlotMove[]): Promise<void> {
  const { fm, deps } = work;
  const ctx = work.context();
  if (!ctx || pairs.length === 0) return;
  const before = new Map(pairs.map((p) => [p.from, fm.rowOf(p.from)]));
  await work.exclusive('the batch move', working(pairs[0].from, pairs[0].to), async () => {
    const done: SlotMove[] = [];
    let loopPointsLost = 0;
    try {
      for (const pair of orderBatchMoves(pairs)) {
        const row = before.get(pair.from);
        work.step(pair.from, pair.to, `Moving ${done.length + 1}/${pairs.length}...`);
        if (row == null) continue;
        // the order empties each target before it is filled: every target is seen empty
        const result = await moveSample(
          { slot: pair.from, nodeId: row.nodeId, seen: seenRecord(row) },
          { slot: pair.to, nodeId: pair.to, seen: null },
          ctx,
        );
        loopPointsLost += result.loopPointsLost ?? 0;
        if (result.success) done.push(pair);
        else sessionLog('warn', `[FileManager] Batch move pair failed: ${result.message}`);
      }
    } catch (error) {
      deps.notify({
        color: 'red',
        title: 'Batch Move Failed',
        message: errorText(error, 'Batch move failed'),
      });
    }
    deps.notify({
      color: done.length === pairs.length ? 'green' : 'yellow',
      title: 'Batch Move Complete',
      message: `Moved ${done.length} of ${pairs.length} samples.${loopPointsLostNote(loopPointsLost)}`,
    });
    if (done.length > 0) work.pushUndo({ type: 'batchMove', moves: done });
    work.markRecent(done.flatMap((p) => [p.from, p.to]));
    await work.reloadWith(
      done.flatMap((p) => {
        const row = before.get(p.from);
        return row
          ? [{ slot: p.to, metadata: row.metadata ?? null, sampleName: slotDisplayName(row) }]
          : [];
      }),
    );
  });
}

export async function duplicate(
  work: SlotWorkCore,
  source: number,
  target: number,
): Promise<SlotOperationResult | undefined> {
  const { fm, deps } = work;
  const from = fm.rowOf(source);
  const ctx = work.context((phase) =>
    work.set({
      operation: {
        sourceSlot: source,
        targetSlot: target,
        sourceText:
          phase === 'downloading-source'
            ? 'Downloading...'
            : phase === 'uploading-to-target'
              ? `Uploading to slot ${target}...`
              : 'Working...',
        targetText: '',
      },
    }),
  );
  if (!from || !ctx) return undefined;
  return work.exclusive('the duplicate', working(source, target, ''), async () => {
    const result = await duplicateSample(
      { slot: source, nodeId: from.nodeId, seen: seenRecord(from) },
      { slot: target, nodeId: target, seen: seenRecord(fm.rowOf(target)) },
      ctx,
    );
    if (!result.success) {
      fm.setError(result.message);
      return result;
    }
    work.pushUndo({
      type: 'duplicate',
      sourceSlot: source,
      targetSlot: target,
      affectedProjects: [],
    });
    await fm.loadFiles();
    deps.notify({
      color: 'green',
      title: 'Sample Duplicated',
      message: `Duplicated to slot ${target}.${loopPointsLostNote(result.loopPointsLost ?? 0)}`,
      autoClose: 3000,
    });
    return result;
  });
}
