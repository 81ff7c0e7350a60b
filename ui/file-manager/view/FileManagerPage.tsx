// The "/file-manager" page: the connected device's slots in tabs with search, filters and
// sort; preview on the device or the computer; downloads; deletion through the recycle bin;
// moves, uploads and the hand-offs of other tools. The page owns the shared state and wires
// the parts (status bar, options, search bar, bulk actions, tabs, table, dialogs) together.
import { Alert, Progress, Stack } from '@mantine/core';
import { useEffect, useMemo, useRef, useState } from 'react';
import { loadPreferences, useLatest, useNarrowLayout, isPhone } from '../../core';
import { useDeviceConnection } from '../../device';
import { fileManagerController, fileManagerSlotWork } from '../loader/fileManagerSession';
import { useFileListLoader } from '../loader/useFileListLoader';
import { useSampleOptimiser } from './useSampleOptimiser';
import { useSlotUploads } from './useSlotUploads';
import { useSendToBatch } from './useSendToBatch';
import { SaveAsPackModal } from './SaveAsPackModal';
import { useSlotActions } from './useSlotActions';
import { useSlotDrag } from './useSlotDrag';
import { useReportDeviceFigures } from './useReportDeviceFigures';
import {
  buildSlotMap,
  categoryOfSlot,
  slotCategoriesForModel,
  slotRangeForModel,
  slotDisplayName,
} from '../model/slotModel';
import { useSlotSelection } from './useSlotSelection';
import { useSlotSearch } from './useSlotSearch';
import { SCROLL_VIEWPORT, scrollSlotsToTop, scrollToSlot } from './slotScrolling';
import { RecycleBinModal } from '../recycle-bin/RecycleBinModal';
import { useRecycleBinActions } from '../recycle-bin/useRecycleBinActions';
import { useSlotPlaybackAndDownload } from '../transfer/useSlotPlaybackAndDownload';
import { useSlotView } from './useSlotView';
import { useSlotAndTabRename } from './useSlotAndTabRename';
import { updateSlotViewState, useSlotViewState } from './viewState';
import { DeleteConfirmModal, OperationConfirmModal } from './ConfirmDialogs';
import { useMoveAsks } from './useMoveAsks';
import { useDeleteAsk } from './useDeleteAsk';
import { useSlotRowMenus } from './useSlotRowMenus';
import { memoWhileClosed } from './memoParts';
import { FileManagerControls } from './FileManagerControls';
import { FileManagerHeader, FileManagerNoDevice } from './FileManagerHeader';
import { FileManagerSlots } from './FileManagerSlots';
import type { FileManagerPageModel } from './pageModel';
import { useSlotRowInteractions } from './useSlotRowInteractions';
import { useFileManagerStores } from './useFileManagerStores';

const DeleteDialog = memoWhileClosed(DeleteConfirmModal, (p) => p.confirm !== null);
const OperationDialog = memoWhileClosed(OperationConfirmModal, (p) => p.confirm !== null);
const PackDialog = memoWhileClosed(SaveAsPackModal, (p) => p.slots !== null);
const BinDialog = memoWhileClosed(RecycleBinModal, (p) => p.opened);

export function FileManagerPage() {
  const api = useDeviceConnection();
  const apiRef = useLatest(api);
  const controller = fileManagerController();
  const work = fileManagerSlotWork();
  const { fm, ws } = useFileManagerStores(controller, work);
  // phones are told by the device, narrow windows by their width
  const narrow = useNarrowLayout() || isPhone;
  const [packSlots, setPackSlots] = useState<number[] | null>(null);
  const viewState = useSlotViewState();
  const [showOnlyUsed, setShowOnlyUsed] = useState(false);
  // off at every visit: protection is a deliberate choice for this sitting
  const [protectUsed, setProtectUsed] = useState(false);
  const [autoPreview, setAutoPreview] = useState(false);
  const searchRef = useRef<HTMLInputElement>(null);
  const rowMenus = useSlotRowMenus();
  const device = api.state.currentDevice;
  const demo = api.state.isMockMode;
  const serial = api.state.isConnected && !demo ? (device?.serial ?? null) : null;
  const product = device?.product ?? device?.name ?? null;
  const table = slotCategoriesForModel(product);
  const slotRange = slotRangeForModel(product);
  const loader = useFileListLoader({
    api: apiRef,
    serial,
    product,
    device,
    demo,
    table,
    showTab: (tab) => updateSlotViewState({ activeTab: tab }),
    onDeviceGone: () => {
      work.reset();
      rowMenus.close();
    },
  });

  useEffect(() => {
    let live = true;
    void loadPreferences().then((p) => live && setAutoPreview(p.autoPreviewOnSelect));
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    if (!table.some((c) => c.name === viewState.activeTab))
      updateSlotViewState({ activeTab: table[0].name });
  }, [table, viewState.activeTab]);

  const slotMap = useMemo(
    () => buildSlotMap(fm.files, fm.projectUsage),
    [fm.files, fm.projectUsage],
  );

  const settled = demo
    ? fm.files.length > 0
    : serial !== null && !fm.isLoading && !fm.isSyncing && fm.files.length > 0;
  const { selected, setSelected, selectMode, setSelectMode, lastClicked, setLastClicked } =
    useSlotSelection({ demo, product, serial, slotMap, settled });
  const search = useSlotSearch(selected, setSelected);

  // the header's meter shows this device's rows: once listed, and again after every change
  const ownRows = serial !== null && fm.serial === serial;
  const listed = ownRows && (fm.files.length > 0 || (!fm.isLoading && !fm.isSyncing));
  useReportDeviceFigures(apiRef, fm.files, listed && ws.upload === null && fm.download === null);

  const usageKnown = fm.projectUsage !== null && Object.keys(fm.projectUsage).length > 0;
  const view = useSlotView({
    slotMap,
    activeTab: viewState.activeTab,
    searchQuery: search.query,
    activeFilters: viewState.filters,
    showOnlyUsedSamples: showOnlyUsed,
    sort: viewState.sort,
    setSort: (sort) => updateSlotViewState({ sort }),
    tabConfig: table,
    slots: slotRange,
  });
  const bin = useRecycleBinActions(controller, slotMap, fm.serial, fm.product);
  const optimiser = useSampleOptimiser({ work, slotMap, optimising: ws.optimising });
  const busy =
    fm.download !== null ||
    fm.restoring !== null ||
    ws.operation !== null ||
    optimiser.isOptimising;
  const renames = useSlotAndTabRename({
    slotMap,
    deviceSerial: fm.serial,
    canRenameSlot: !demo && !busy,
    renameSlot: (slot, text) => void work.rename(slot, text),
  });
  const nameOf = (slot: number) => slotDisplayName(slotMap.get(slot), `Slot ${slot}`);
  const moves = useMoveAsks({ slotMap, busy, work, slots: slotRange });
  const deletes = useDeleteAsk({
    controller,
    slotMap,
    readOnly: demo,
    protectUsed,
    setSelected,
    openBin: () => void bin.open(),
  });
  const askDelete = deletes.askDelete;

  const drag = useSlotDrag({
    canDrag: (slot) => !demo && slotMap.has(slot) && ws.upload?.slot !== slot,
    dragPaused: () => busy,
    draggedSet: (slot) =>
      selected.has(slot)
        ? [...selected].filter((s) => slotMap.has(s)).sort((a, b) => a - b)
        : [slot],
    label: (slot, count) => (count > 1 ? `Move ${count} samples` : `${slot}: ${nameOf(slot)}`),
    onInternalDrop: (a, b) => moves.askMoveOrSwap(a, b),
    onBatchDrop: (slots, target) => moves.askBatchMove(slots, target),
    onFileDrop: (transfer, slot) => void uploads.handleFileDrop(transfer, slot),
    isOccupied: (slot) => slotMap.has(slot),
    onPreview: (slot) => transfers.dragPreview.onPreview(slot),
    onStopPreview: () => transfers.dragPreview.onStopPreview(),
    onTabHold: (tab) => changeTab(tab),
    viewport: () => document.querySelector<HTMLElement>(SCROLL_VIEWPORT),
  });

  const uploads = useSlotUploads({
    controller,
    work,
    serial,
    product,
    slotMap,
    readOnly: demo,
    selected,
    setSelected,
    protectUsed,
    soundsFolderKnown: fm.soundsFolderId !== null,
    listReady: fm.files.length > 0,
    listSettled: !fm.isLoading && !fm.isSyncing,
    busy,
    uploading: !!ws.upload,
    onOriginArrived: (slot) => revealSlot(slot),
    leftOut: ws.leftOut,
    shownRows: view.sortedSlots,
  });
  const selectedOccupied = [...selected].filter((s) => slotMap.has(s));
  const actions = useSlotActions({
    controller,
    work,
    serial,
    product,
    slotMap,
    setSelected,
    openRowMenu: (slot) => rowMenus.open(slot),
    pickFileFor: uploads.handleFileSelect,
  });
  const sender = useSendToBatch({
    slotMap,
    isConnected: serial !== null,
    currentDevice: { serial, product },
    selectedSlots: selected,
    downloadFile: async (nodeId) => (await controller.ops().downloadFile(nodeId)).data,
    getFileMetadata: (nodeId) => controller.ops().getFileMetadata(nodeId),
  });

  const changeTab = loader.handleTabChange;

  /** Opens the tab holding the slot (unless the view spans all tabs) and centres its row. */
  const revealSlot = (slot: number) => {
    const category = categoryOfSlot(table, slot);
    if (!view.isFilteredView && category && category.name !== view.currentTabConfig.name)
      changeTab(category.name);
    requestAnimationFrame(() => scrollToSlot(slot, 'center'));
  };

  const transfers = useSlotPlaybackAndDownload({
    controller,
    readOnly: demo,
    location: viewState.location,
    autoPreview,
    browse: {
      table,
      currentTab: view.currentTabConfig.name,
      rows: view.sortedSlots,
      slotMap,
      showOnlyUsed,
      selected,
      changeTab,
      selectOnly: (slot) => setSelected(slot == null ? new Set() : new Set([slot])),
      setLastClicked,
      scrollToTop: scrollSlotsToTop,
      scrollNear: (slot) => scrollToSlot(slot, 'nearest'),
    },
  });
  const shownOccupied = view.sortedSlots.filter((s) => slotMap.has(s));
  const base = {
    fm,
    ws,
    controller,
    work,
    view,
    viewState,
    table,
    slotMap,
    slotRange,
    serial,
    demo,
    narrow,
    busy,
    usageKnown,
    selected,
    setSelected,
    selectedOccupied,
    shownOccupied,
    selectMode,
    setSelectMode,
    lastClicked,
    setLastClicked,
    autoPreview,
    setAutoPreview,
    showOnlyUsed,
    setShowOnlyUsed,
    protectUsed,
    setProtectUsed,
    setPackSlots,
    searchRef,
    search,
    loader,
    bin,
    actions,
    optimiser,
    transfers,
    sender,
    uploads,
    renames,
    drag,
    rowMenus,
    changeTab,
    askDelete,
  };
  const { menuContext, tableActions } = useSlotRowInteractions(base);

  if (!serial && !demo) return <FileManagerNoDevice />;
  const model: FileManagerPageModel = { ...base, menuContext, tableActions };
  return (
    // room below the table for the phone's selection bar
    <Stack p="md" gap="sm" pb={isPhone && selectMode ? 80 : undefined}>
      <FileManagerHeader model={model} />
      {uploads.banner}
      {uploads.notAddedNotice}
      {fm.error && (
        <Alert
          color="red"
          title="Error"
          withCloseButton
          closeButtonLabel="Dismiss the error"
          onClose={() => controller.setError(null)}
        >
          {fm.error}
        </Alert>
      )}
      {uploads.fileInput}
      {fm.download && (
        <Progress
          value={(fm.download.current / fm.download.total) * 100}
          aria-label="Download progress"
        />
      )}
      <FileManagerControls model={model} />
      <FileManagerSlots model={model} />
      <DeleteDialog
        confirm={deletes.confirm}
        slotMap={slotMap}
        onCancel={deletes.cancel}
        onDelete={deletes.runDelete}
      />
      <OperationDialog confirm={moves.confirm} onClose={moves.close} />
      {actions.modals}
      {optimiser.modal}
      {uploads.modals}
      <PackDialog slots={packSlots} onClose={() => setPackSlots(null)} controller={controller} />
      <BinDialog {...bin.modalProps} />
      {bin.occupiedPrompt}
    </Stack>
  );
}
