// A slot's own actions beyond play and download: batch rename, duplicating a slot, finding and
// deleting duplicate sounds, the row menu, uploading into a chosen slot and opening a slot in
// the sample editor. The dialogs these open come with it.
import { bulkDeleteText } from '../loader/deleteTexts';
import { notifications } from '@mantine/notifications';
import { useState, type Dispatch, type SetStateAction } from 'react';
import { getSampleData } from '../../device';
import type { FileManagerController } from '../loader/FileManagerController';
import { findDuplicateSamples, type DuplicateGroup } from '../model/duplicates';
import { findDuplicateTarget } from '../model/freeSlots';
import { slotDisplayName, type SlotMap } from '../model/slotModel';
import type { SlotWork } from '../operations/SlotWork';
import { BatchRenameModal } from './BatchRenameModal';
import { FindDuplicatesModal } from './FindDuplicatesModal';
import { memoWhileClosed } from './memoParts';
import { useOpenSlotInEditor } from './useOpenSlotInEditor';
import { errorText } from '../../core';

// drawn again only while open: a transfer re-renders the page often
const DuplicatesDialog = memoWhileClosed(FindDuplicatesModal, (p) => p.opened);

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

export interface SlotActionsOptions {
  controller: FileManagerController;
  work: SlotWork;
  /** Serial of a real connected device; none in demo mode or without a device. */
  serial: string | null;
  product: string | null;
  slotMap: SlotMap;
  setSelected: Dispatch<SetStateAction<Set<number>>>;
  /** Opens a row's menu. */
  openRowMenu: (slot: number) => void;
  /** Opens the file picker for a sound to upload into the slot. */
  pickFileFor: (slot: number) => void;
}

export function useSlotActions(options: SlotActionsOptions) {
  const { controller, work, serial, product, slotMap, setSelected } = options;
  const editor = useOpenSlotInEditor(controller, serial);
  const [renameSlots, setRenameSlots] = useState<number[] | null>(null);
  const [groups, setGroups] = useState<DuplicateGroup[] | null>(null);
  const [scanning, setScanning] = useState(false);
  const [duplicatesOpen, setDuplicatesOpen] = useState(false);

  const handleBatchRename = (list: { slot: number; newName: string }[]) => {
    setRenameSlots(null);
    void work.batchRename(list);
  };

  /** Copies a slot's sound into the first free slot of its category and selects the copy. */
  const handleDuplicate = async (slot: number) => {
    const target = findDuplicateTarget(product, slotMap, slot, (s) => controller.isRomSlot(s));
    if (target == null) {
      notifications.show({
        color: 'orange',
        title: 'No Empty Slot',
        message: 'No empty slot available in this category for the duplicate.',
      });
      return;
    }
    const result = await work.duplicate(slot, target);
    if (result?.success) setSelected(new Set([target]));
  };

  const handleScanDuplicates = async () => {
    if (!serial || scanning) return;
    setScanning(true);
    try {
      setGroups(await findDuplicateSamples(slotMap, getSampleData, serial));
    } catch (error) {
      controller.setError(errorText(error, 'Duplicate scan failed'));
    } finally {
      setScanning(false);
    }
  };

  const openDuplicates = () => {
    setDuplicatesOpen(true);
    if (groups === null && !scanning) void handleScanDuplicates();
  };

  /** Deletes the chosen copies through the recycle bin; factory ROM slots are left alone. */
  const handleDeleteDuplicateSlots = async (slots: number[]) => {
    const rom = slots.filter((s) => controller.isRomSlot(s));
    if (rom.length > 0)
      notifications.show({
        color: 'orange',
        title: 'Factory ROM Samples Skipped',
        message: `${rom.length} ${plural(rom.length, 'slot is', 'slots are')} factory ROM on this device and cannot be deleted: ${rom.join(', ')}.`,
        autoClose: 6000,
      });
    const writable = slots.filter((s) => !controller.isRomSlot(s));
    const result = await controller.deleteSlots(writable);
    const text = bulkDeleteText(result, writable.length, 'duplicates');
    if (text) notifications.show({ color: 'yellow', title: 'Partial Deletion', message: text });
    setGroups(null);
    setSelected((old) => new Set([...old].filter((s) => !result.deleted.includes(s))));
    return result.deleted;
  };

  const modals = (
    <>
      {renameSlots && (
        <BatchRenameModal
          slots={renameSlots}
          nameOf={(slot) => slotDisplayName(slotMap.get(slot))}
          onClose={() => setRenameSlots(null)}
          onApply={handleBatchRename}
        />
      )}
      <DuplicatesDialog
        opened={duplicatesOpen}
        onClose={() => setDuplicatesOpen(false)}
        groups={groups}
        isScanning={scanning}
        onScan={() => void handleScanDuplicates()}
        onDeleteSlots={(slots) => void handleDeleteDuplicateSlots(slots)}
        slotMap={slotMap}
      />
    </>
  );

  return {
    handleBatchRename,
    /** Opens the batch rename dialog for the slots. */
    openBatchRename: (slots: number[]) => setRenameSlots(slots),
    handleDuplicate,
    handleScanDuplicates,
    openDuplicates,
    handleDeleteDuplicateSlots,
    handleContextMenu: (slot: number) => options.openRowMenu(slot),
    handleUploadHere: (slot: number) => options.pickFileFor(slot),
    handleEdit: editor.handleEdit,
    /** The slot being opened in the editor, and how much of it has arrived. */
    editorOpening: editor.opening,
    editorPercent: editor.percent,
    modals,
  };
}
