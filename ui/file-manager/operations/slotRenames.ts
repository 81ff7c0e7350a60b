// Renaming slots' sounds on the device: one slot, or several in order as one undo entry, each
// stating the sound the list showed in its slot.
import { appAnalytics, errorText } from '../../core';
import {
  isDeviceBusyError,
  isSlotWriteError,
  type CachedFileEntry,
  type SampleMetadata,
} from '../../device';
import type { DeviceOps } from '../loader/controllerHost';
import { LIST_READ_SINCE, seenRecord, slotDisplayName, slotsText } from '../model/slotModel';
import { SLOT_OPERATION_DELAY_MS } from './slotOperations';
import { type SlotWorkCore } from './slotWorkCore';
import {
  batchRenameStoppedText,
  NOT_CONNECTED_TEXT,
  renamedTakeNotice,
  renameFailedText,
} from './slotWorkNotices';

/**
 * Writes a slot's new name through the device service, stating the sound the list showed there:
 * a slot that holds another sound now is refused with a text that says so. Answers the node id
 * and record the slot has after the rename, or null for a slot the list shows empty.
 */
export async function renameSound(
  ops: Pick<DeviceOps, 'renameSound'>,
  row: CachedFileEntry | undefined,
  slot: number,
  name: string,
): Promise<{ nodeId: number; metadata: SampleMetadata | null; recordedOver: boolean } | null> {
  const seen = seenRecord(row);
  if (!row || !seen) return null;
  const done = await ops.renameSound({
    slot,
    nodeId: row.nodeId,
    seen,
    name,
    since: LIST_READ_SINCE,
  });
  return { nodeId: done.nodeId, metadata: done.metadata, recordedOver: done.recordedOver };
}

function applyName(
  work: SlotWorkCore,
  slot: number,
  nodeId: number,
  metadata: SampleMetadata | null,
  name: string,
) {
  const row = work.fm.rowOf(slot);
  const shown = typeof metadata?.name === 'string' ? metadata.name : name;
  if (row)
    work.fm.putRow({
      ...row,
      nodeId,
      sampleName: shown,
      metadata: { ...(row.metadata ?? {}), ...(metadata ?? {}), name: shown },
    });
}

/**
 * Writes the new name of a slot's sound; answers what it wrote, or null for an empty slot. A
 * take recorded over the slot just before the write now carries the name: that is said.
 */
async function writeName(work: SlotWorkCore, slot: number, name: string) {
  const next = await renameSound(work.fm.ops(), work.fm.rowOf(slot), slot, name);
  if (!next) return null;
  applyName(work, slot, next.nodeId, next.metadata, name);
  if (next.recordedOver) work.deps.notify(renamedTakeNotice(slot, name));
  return next;
}

/** Renames one slot's sound; resolves to whether a new name was written. */
export async function rename(work: SlotWorkCore, slot: number, text: string): Promise<boolean> {
  const { fm } = work;
  const name = text.trim().slice(0, 16);
  const row = fm.rowOf(slot);
  if (!row || !name || name === slotDisplayName(row)) return false;
  if (!fm.isConnected()) {
    fm.setError(NOT_CONNECTED_TEXT);
    return false;
  }
  const oldName = slotDisplayName(row);
  fm.setError(null);
  return work.paused(async () => {
    try {
      return await work.hold('the rename', async () => {
        const next = await writeName(work, slot, name);
        if (!next) return false;
        work.pushUndo({ type: 'rename', slot, oldName, nodeId: next.nodeId });
        void appAnalytics.trackFileRenamed();
        return true;
      });
    } catch (error) {
      fm.setError(renameFailedText(slot, name, error));
      return false;
    }
  });
}

/** Renames several slots in order with a pause between; what was renamed is one undo entry. */
export async function batchRename(
  work: SlotWorkCore,
  list: { slot: number; newName: string }[],
): Promise<void> {
  const { fm } = work;
  if (!fm.isConnected()) {
    fm.setError(NOT_CONNECTED_TEXT);
    return;
  }
  fm.setError(null);
  const done: { slot: number; oldName: string; nodeId: number }[] = [];
  let at = { slot: list[0]?.slot ?? 0, name: '' };
  let started = false;
  await work.paused(async () => {
    try {
      await work.hold('the batch rename', async () => {
        started = true;
        for (const [i, { slot, newName }] of list.entries()) {
          const row = fm.rowOf(slot);
          if (!row || !newName) continue;
          const oldName = slotDisplayName(row);
          at = { slot, name: oldName };
          const next = await writeName(work, slot, newName.slice(0, 16));
          if (!next) continue;
          done.push({ slot, oldName, nodeId: next.nodeId });
          if (i < list.length - 1) await work.sleep(SLOT_OPERATION_DELAY_MS);
        }
      });
    } catch (error) {
      if (!started && isDeviceBusyError(error)) {
        fm.setError(error.message);
        return;
      }
      const renamed = new Set(done.map((d) => d.slot));
      const left = list.map((e) => e.slot).filter((slot) => !renamed.has(slot));
      const unknown = isSlotWriteError(error) && error.outcome === 'unknown';
      fm.setError(
        batchRenameStoppedText(
          at,
          errorText(error, 'the device refused the new name'),
          done.length,
          list.length,
          left.length > 0 ? slotsText(left) : null,
          left.length,
          unknown,
        ),
      );
    } finally {
      if (done.length > 0) work.pushUndo({ type: 'batchRename', entries: done });
    }
  });
}
