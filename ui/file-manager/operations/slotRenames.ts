// Renaming slots' sounds through their metadata: one slot, or several in order as one undo entry.
import { appAnalytics, errorText } from '../../core';
import { isDeviceBusyError, type SampleMetadata } from '../../device';
import { slotDisplayName, slotsText } from '../model/slotModel';
import { pickCarriedMetadata, SLOT_OPERATION_DELAY_MS } from './slotOperations';
import { type SlotWorkCore } from './slotWorkCore';
import { batchRenameStoppedText, NOT_CONNECTED_TEXT } from './slotWorkNotices';

/** The metadata a rename writes: the carried keys with the new name, or plain defaults. */
export async function renamedMetadata(
  work: SlotWorkCore,
  slot: number,
  name: string,
): Promise<{ nodeId: number; metadata: SampleMetadata } | null> {
  const row = work.fm.rowOf(slot);
  if (!row) return null;
  let metadata = row.metadata ?? null;
  if (!metadata || metadata.channels == null || metadata.samplerate == null)
    metadata = (await work.fm.ops().getFileMetadata(row.nodeId)) ?? metadata;
  const carried = pickCarriedMetadata(metadata);
  return {
    nodeId: row.nodeId,
    metadata: carried
      ? { ...carried, name }
      : { name, channels: 1, samplerate: 44_100, format: 's16' },
  };
}

function applyName(work: SlotWorkCore, slot: number, nodeId: number, metadata: SampleMetadata) {
  const row = work.fm.rowOf(slot);
  if (row)
    work.fm.putRow({
      ...row,
      nodeId,
      sampleName: metadata.name ?? '',
      metadata: { ...(row.metadata ?? {}), name: metadata.name },
    });
}

/** Writes the new name of a slot's sound; answers what it wrote, or null for an empty slot. */
async function writeName(work: SlotWorkCore, slot: number, name: string) {
  const next = await renamedMetadata(work, slot, name);
  if (!next) return null;
  await work.fm.ops().setFileMetadata(next.nodeId, next.metadata);
  applyName(work, slot, next.nodeId, next.metadata);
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
      fm.setError(errorText(error, 'Rename failed'));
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
      fm.setError(
        batchRenameStoppedText(
          at,
          errorText(error, 'the device refused the new name'),
          done.length,
          list.length,
          left.length > 0 ? slotsText(left) : null,
          left.length,
        ),
      );
    } finally {
      if (done.length > 0) work.pushUndo({ type: 'batchRename', entries: done });
    }
  });
}
