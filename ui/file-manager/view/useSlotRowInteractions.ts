// What the rows do when used: a click (selection, a pending upload's slot, the preview), the
// keys, each row's menu, the table's own controls, and the guided tour's demonstration of a
// selection with its menu.
import { useTourAction } from '../../core';
import { clickRow, demonstrationSelection } from '../model/slotSelection';
import { toggleTabSelection } from '../model/selectionMemory';
import type { FileManagerPageModel } from './pageModel';
import { scrollToSlot } from './slotScrolling';
import type { SlotTableActions } from './slotTableProps';
import { useSlotKeyboard } from './useSlotKeyboard';
import type { RowMenuContext } from './useSlotRowMenus';

export function useSlotRowInteractions(
  model: Omit<FileManagerPageModel, 'menuContext' | 'tableActions'>,
): { menuContext: RowMenuContext; tableActions: SlotTableActions } {
  const { fm, ws, controller, work, view, slotMap, demo, busy, selected, setSelected } = model;
  const { selectedOccupied, shownOccupied, selectMode, setSelectMode, lastClicked } = model;
  const { setLastClicked, autoPreview, protectUsed, setPackSlots, searchRef, search } = model;
  const { actions, optimiser, transfers, sender, uploads, renames, drag, rowMenus } = model;
  const { askDelete } = model;
  const play = transfers.handlePlay;

  const menuContext: RowMenuContext = {
    slotMap,
    selected,
    selectedOccupied,
    playingSlot: fm.playingSlot,
    protectUsed,
    disabled: busy || fm.isSyncing || demo || sender.isSending,
    actionsFor: (slot, bulkSlots) => ({
      play: () => play(slot),
      edit: () => void actions.handleEdit(slot),
      rename: () => renames.handleStartRename(slot),
      download: () => void transfers.handleDownload(slot),
      duplicate: () => void actions.handleDuplicate(slot),
      optimise: () => optimiser.handleOptimiseSlot(slot),
      uploadHere: () => actions.handleUploadHere(slot),
      delete: () => askDelete([slot]),
      bulkDownload: () => void transfers.handleBulkDownload(bulkSlots),
      zipExport: () => void transfers.handleZipExport(bulkSlots),
      bulkOptimise: () => optimiser.handleBulkOptimise(bulkSlots),
      bulkDelete: () => askDelete(bulkSlots),
      saveAsPack: () => setPackSlots(bulkSlots),
      batchProcess: sender.available ? () => void sender.sendSelectedToBatch(bulkSlots) : undefined,
    }),
  };
  const menuFor = rowMenus.menuFor(menuContext);

  // the guided tour shows a selection and its row menu, then puts everything back
  useTourAction('file-manager.demo-selection', () => {
    const slots = demonstrationSelection(view.sortedSlots, slotMap);
    setSelectMode(true);
    if (slots.length === 0) return;
    setSelected(new Set(slots));
    scrollToSlot(slots[0], 'center');
    rowMenus.openDemo(slots[0]);
  });
  useTourAction('file-manager.end-demo-selection', () => {
    rowMenus.close();
    setSelected(new Set());
    setSelectMode(false);
  });

  const onRowClick = (slot: number, event: React.MouseEvent) => {
    if (busy) return;
    if (uploads.handlePendingUploadToSlot(slot)) return;
    const out = clickRow(
      { selected, lastClicked },
      slot,
      { shift: event.shiftKey, toggle: event.ctrlKey || event.metaKey },
      { rows: view.sortedSlots, slotMap, selectMode, canUpload: !demo && !ws.upload },
    );
    setSelected(new Set(out.selected));
    setLastClicked(out.lastClicked);
    if (out.pickFile) uploads.handleFileSelect(slot);
    // only a row whose details are read plays at once; one still loading would stall the click
    if (out.preview && autoPreview && slotMap.get(slot)?.metadata) play(slot);
  };

  useSlotKeyboard({
    blocked: busy,
    onArrow: transfers.handleArrowKey,
    onPlaySelected: () => {
      const only = selected.size === 1 ? [...selected][0] : null;
      if (only != null && slotMap.has(only)) play(only);
    },
    onDeleteSelected: () => {
      if (selectedOccupied.length > 0) askDelete(selectedOccupied);
    },
    onSelectAllShown: () => setSelected(new Set(view.sortedSlots.filter((s) => slotMap.has(s)))),
    onFind: () => searchRef.current?.focus(),
    onUndo: () => void work.undo(),
    onEscape: () => {
      if (search.query) search.clear();
    },
  });

  // what the table's rows do, handed down through a context rather than one prop each
  const tableActions: SlotTableActions = {
    onToggleTab: () => setSelected(toggleTabSelection(selected, shownOccupied).next),
    onToggle: (slot) =>
      setSelected((s) => {
        const next = new Set(s);
        if (next.has(slot)) next.delete(slot);
        else next.add(slot);
        return next;
      }),
    isRom: (slot) => controller.isRomSlot(slot),
    onSort: view.handleColumnSort,
    onPlay: play,
    onRowClick,
    rowDrag: drag.rowProps,
    menu: menuFor,
    onContextMenu: actions.handleContextMenu,
    rename: renames.slotRename,
    onDownload: (slot) => void transfers.handleDownload(slot),
    onEdit: (slot) => void actions.handleEdit(slot),
    onDelete: (slot) => askDelete([slot]),
  };

  return { menuContext, tableActions };
}
