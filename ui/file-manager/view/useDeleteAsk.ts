// Deleting from the page: the refusals (factory ROM, protected project samples), the
// confirmation, and the delete through the recycle bin with its partial-failure notice.
import { bulkDeleteText } from '../loader/deleteTexts';
import { notifications } from '@mantine/notifications';
import { useState, type Dispatch, type SetStateAction } from 'react';
import type { FileManagerController } from '../loader/FileManagerController';
import { slotDisplayName, type SlotMap } from '../model/slotModel';
import type { DeleteConfirm } from './ConfirmDialogs';
import { showDeletedNotice } from './deletedNotice';

const projectList = (ids: readonly string[]) => ids.map((id) => `P${id}`).join(', ');

export function useDeleteAsk(options: {
  controller: FileManagerController;
  slotMap: SlotMap;
  readOnly: boolean;
  protectUsed: boolean;
  setSelected: Dispatch<SetStateAction<Set<number>>>;
  /** Opens the recycle bin, where a delete is undone. */
  openBin: () => void;
}) {
  const { controller, slotMap, protectUsed, setSelected, openBin } = options;
  const [confirm, setConfirm] = useState<DeleteConfirm | null>(null);

  const askSingle = (slot: number) => {
    const row = slotMap.get(slot);
    if (!row) return;
    const name = slotDisplayName(row, `slot ${slot}`);
    const used = row.usedInProjects;
    if (controller.isRomSlot(slot)) {
      notifications.show({
        color: 'orange',
        title: 'Factory ROM Sample',
        message: `"${name}" is factory content in ROM on this device and cannot be deleted.`,
        autoClose: 5000,
      });
      return;
    }
    if (protectUsed && used.length > 0) {
      notifications.show({
        color: 'orange',
        title: 'Sample Protected',
        message: `"${name}" is used in ${projectList(used)} and is protected. Disable "Protect samples used in projects" to delete.`,
        autoClose: 5000,
      });
      return;
    }
    setConfirm({
      title: 'Delete Sample',
      text: `Are you sure you want to delete "${name}"? You can restore it from the recycle bin.`,
      slots: [slot],
      inUse:
        used.length === 0
          ? undefined
          : `This sample is used in ${used.length} ${used.length === 1 ? 'project' : 'projects'}: ${projectList(used)}. Deleting it will affect ${used.length === 1 ? 'this project' : 'these projects'}.`,
    });
  };

  const askDelete = (slots: number[]) => {
    if (options.readOnly) return;
    if (slots.length === 1) {
      askSingle(slots[0]);
      return;
    }
    const occupied = slots.filter((s) => slotMap.has(s)).sort((a, b) => a - b);
    const notRom = occupied.filter((s) => !controller.isRomSlot(s));
    const rows = protectUsed
      ? notRom.filter((s) => (slotMap.get(s)?.usedInProjects.length ?? 0) === 0)
      : notRom;
    const skipped = occupied.length - notRom.length;
    const protectedCount = notRom.length - rows.length;
    if (skipped > 0)
      notifications.show({
        color: 'orange',
        title: 'Factory ROM Samples Skipped',
        message: `${skipped} ${skipped === 1 ? 'sample is' : 'samples are'} factory ROM on this device and cannot be deleted.`,
        autoClose: 5000,
      });
    if (protectedCount > 0)
      notifications.show({
        color: 'orange',
        title: 'Protected Samples Skipped',
        message: `${protectedCount} ${protectedCount === 1 ? 'sample used in projects was' : 'samples used in projects were'} skipped.`,
        autoClose: 5000,
      });
    if (rows.length === 0) return;
    setConfirm({
      title: 'Delete Samples',
      text: `Are you sure you want to delete ${rows.length} ${rows.length === 1 ? 'sample' : 'samples'}? You can restore ${rows.length === 1 ? 'it' : 'them'} from the recycle bin.`,
      slots: rows,
    });
  };

  const runDelete = async (slots: number[]) => {
    setConfirm(null);
    // the names as the rows showed them before the delete took the rows away
    const named = (slot: number) => {
      const row = slotMap.get(slot);
      return { slot, name: row ? slotDisplayName(row, `slot ${slot}`) : `slot ${slot}` };
    };
    if (slots.length === 1) {
      const result = await controller.deleteSlot(slots[0]);
      if (result.refused)
        notifications.show({ color: 'red', title: 'Sample Not Deleted', message: result.refused });
      else if (result.deleted) showDeletedNotice({ deleted: [named(slots[0])], openBin });
    } else {
      const result = await controller.deleteSlots(slots);
      const text = bulkDeleteText(result, slots.length, 'samples');
      const deleted = result.deleted.map(named);
      if (deleted.length > 0)
        showDeletedNotice({
          deleted,
          openBin,
          ...(text ? { title: 'Partial Deletion', text, color: 'yellow' } : {}),
        });
      else if (text)
        notifications.show({ color: 'yellow', title: 'Partial Deletion', message: text });
    }
    setSelected(
      (s) =>
        new Set([...s].filter((slot) => controller.getState().files.some((f) => f.slot === slot))),
    );
  };

  return {
    confirm,
    askDelete,
    cancel: () => setConfirm(null),
    runDelete: (slots: number[]) => void runDelete(slots),
  };
}
