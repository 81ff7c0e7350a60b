// The "/file-manager" page: the connected device's slots in tabs with search, filters and
// sort; preview on the device or the computer; downloads; deletion through the recycle bin;
// moves, uploads and the hand-offs of other tools. The page owns the shared state and wires
// the parts (status bar, options, search bar, bulk actions, tabs, table, dialogs) together.
import { Alert, Card, Progress, ScrollArea, Stack, Text, Title, Group } from '@mantine/core';
import { useEffect, useMemo, useRef, useState } from 'react';
import {
  loadPreferences,
  sessionLog,
  updatePreferences,
  useLatest,
  useNarrowLayout,
  useTourAction,
  useTransitionStore,
  isPhone,
  transferRedraws,
} from '../../core';
import { CONNECT_TO_GET_STARTED, NO_DEVICE_TITLE, useDeviceConnection } from '../../device';
import { fileManagerController, fileManagerSlotWork } from '../loader/fileManagerSession';
import { useFileListLoader } from '../loader/useFileListLoader';
import { undoWhat } from '../model/undoHistory';
import { useSampleOptimiser } from './useSampleOptimiser';
import { useSlotUploads } from './useSlotUploads';
import { useSendToBatch } from './useSendToBatch';
import { BulkActions } from './BulkActions';
import { SaveAsPackModal } from './SaveAsPackModal';
import { useSlotActions } from './useSlotActions';
import { pageStatusText, StatusAnnouncer } from './StatusAnnouncer';
import { useSlotDrag } from './useSlotDrag';
import { useReportDeviceFigures } from './useReportDeviceFigures';
import {
  buildSlotMap,
  categoryOfSlot,
  slotCategoriesForModel,
  slotRangeForModel,
  slotDisplayName,
} from '../model/slotModel';
import { clickRow, demonstrationSelection, occupiedSelection } from '../model/slotSelection';
import {
  deviceSelectionKey,
  recallSelection,
  rememberSelection,
  toggleTabSelection,
} from '../model/selectionMemory';
import { searchJumpIndex } from '../model/slotView';
import { RecycleBinModal } from '../recycle-bin/RecycleBinModal';
import { useRecycleBinActions } from '../recycle-bin/useRecycleBinActions';
import { useSlotPlaybackAndDownload } from '../transfer/useSlotPlaybackAndDownload';
import { SlotTable } from './SlotTable';
import { SlotTableActionsContext } from './slotTableActions';
import type { SlotTableActions } from './slotTableProps';
import { useSlotKeyboard } from './useSlotKeyboard';
import { useSlotView } from './useSlotView';
import { useSlotAndTabRename } from './useSlotAndTabRename';
import { updateSlotViewState, useSlotViewState } from './viewState';
import { DeleteConfirmModal, OperationConfirmModal } from './ConfirmDialogs';
import { useMoveAsks } from './useMoveAsks';
import { useDeleteAsk } from './useDeleteAsk';
import { Hover, PageOptions } from './PageOptions';
import { PageStatusBar } from './PageStatusBar';
import { SlotSearchBar } from './SlotSearchBar';
import { SlotTabs } from './SlotTabs';
import { useSlotRowMenus, type RowMenuContext } from './useSlotRowMenus';
import { FILE_MANAGER_HELP } from './fileManagerHelp';
import { memoWhileClosed, memoWithHandlers } from './memoParts';

const isApple = typeof navigator !== 'undefined' && /Mac|iPhone|iPad/.test(navigator.platform);
const SCROLL_VIEWPORT = '[data-testid="slot-scroll"] .mantine-ScrollArea-viewport';
const rowElement = (slot: number) => document.querySelector<HTMLElement>(`[data-slot="${slot}"]`);

// the frame's parts, drawn again only when what they show changes
const OptionsPart = memoWithHandlers(PageOptions, [
  'onSort',
  'onLocation',
  'onAutoPreview',
  'onShowOnlyUsed',
  'onProtectUsed',
  'onRecycleBin',
  'onFindDuplicates',
  'onRefresh',
]);
const SearchPart = memoWithHandlers(SlotSearchBar, [
  'onQuery',
  'onJump',
  'onFilters',
  'onSelectMode',
  'onUndo',
]);
const DeleteDialog = memoWhileClosed(DeleteConfirmModal, (p) => p.confirm !== null);
const OperationDialog = memoWhileClosed(OperationConfirmModal, (p) => p.confirm !== null);
const PackDialog = memoWhileClosed(SaveAsPackModal, (p) => p.slots !== null);
const BinDialog = memoWhileClosed(RecycleBinModal, (p) => p.opened);

export function FileManagerPage() {
  const api = useDeviceConnection();
  const apiRef = useLatest(api);
  const controller = fileManagerController();
  const work = fileManagerSlotWork();
  // a transfer changes both stores for every file: the page hears them four times a second,
  // which keeps its bar and rows moving while leaving the link nearly all of the time
  // and draws them in interruptible renders, so a redraw of many rows does not stall the link
  const stores = useMemo(() => {
    const transferring = () =>
      work.getState().upload !== null || controller.getState().download !== null;
    // shared with the device job bar, so the bar's progress is drawn in the page's commits
    return {
      transferring,
      fm: transferRedraws.wrap(controller.subscribe, transferring),
      work: transferRedraws.wrap(work.subscribe, transferring),
    };
  }, [controller, work]);
  const fm = useTransitionStore(stores.fm, controller.getState, stores.transferring);
  const ws = useTransitionStore(stores.work, work.getState, stores.transferring);
  // phones are told by the device, narrow windows by their width
  const narrow = useNarrowLayout() || isPhone;
  const [packSlots, setPackSlots] = useState<number[] | null>(null);
  const viewState = useSlotViewState();
  const [query, setQuery] = useState('');
  const [resultIndex, setResultIndex] = useState(0);
  const [showOnlyUsed, setShowOnlyUsed] = useState(false);
  const [selected, setSelected] = useState<Set<number>>(new Set());
  const [selectMode, setSelectMode] = useState(false);
  const [lastClicked, setLastClicked] = useState<number | null>(null);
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

  // each device keeps its own selection while the program runs
  const selectionKey = deviceSelectionKey({ mock: demo, product, serial });
  const [memoryKey, setMemoryKey] = useState<string | null>(null);
  if (memoryKey !== selectionKey) {
    setMemoryKey(selectionKey);
    const remembered = recallSelection(selectionKey);
    setSelected(new Set(remembered.selectedSlots));
    setSelectMode(remembered.selectMode);
  }
  useEffect(() => {
    if (memoryKey) rememberSelection(memoryKey, selected, selectMode);
  }, [memoryKey, selected, selectMode]);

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

  // once the list has settled, slots emptied meanwhile leave the selection
  const settled = demo
    ? fm.files.length > 0
    : serial !== null && !fm.isLoading && !fm.isSyncing && fm.files.length > 0;
  const [settledMap, setSettledMap] = useState<typeof slotMap | null>(null);
  if (settled && settledMap !== slotMap) {
    setSettledMap(slotMap);
    const kept = occupiedSelection(selected, slotMap);
    if (kept !== selected) setSelected(new Set(kept));
  }

  // the header's meter shows this device's rows: once listed, and again after every change
  const ownRows = serial !== null && fm.serial === serial;
  const listed = ownRows && (fm.files.length > 0 || (!fm.isLoading && !fm.isSyncing));
  useReportDeviceFigures(apiRef, fm.files, listed && ws.upload === null && fm.download === null);

  const usageKnown = fm.projectUsage !== null && Object.keys(fm.projectUsage).length > 0;
  const view = useSlotView({
    slotMap,
    activeTab: viewState.activeTab,
    searchQuery: query,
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

  // Browsing with the arrow keys keeps two rows visible beyond the chosen one, so the
  // user sees what comes next; the scroll margin makes "nearest" leave that room.
  const scrollToSlot = (slot: number, block: ScrollLogicalPosition) =>
    requestAnimationFrame(() => {
      const row = rowElement(slot);
      if (!row) return;
      row.style.scrollMarginBlock = block === 'nearest' ? `${2 * row.offsetHeight}px` : '';
      row.scrollIntoView({ block });
    });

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
      scrollToTop: () => document.querySelector(SCROLL_VIEWPORT)?.scrollTo({ top: 0 }),
      scrollNear: (slot) => scrollToSlot(slot, 'nearest'),
    },
  });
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
      if (query) setQuery('');
    },
  });

  if (!serial && !demo)
    return (
      <Stack p="md">
        <Title order={1} size="h2">
          File Manager
        </Title>
        <Hover entry={FILE_MANAGER_HELP.noDevice}>
          <Alert color="blue" title={NO_DEVICE_TITLE}>
            {CONNECT_TO_GET_STARTED}
          </Alert>
        </Hover>
      </Stack>
    );

  const jump = (backwards: boolean) => {
    const results = view.searchResults;
    const current = results[Math.min(resultIndex, results.length - 1)];
    const alone = selected.size === 1 && selected.has(current);
    const next = searchJumpIndex(resultIndex, results.length, alone, backwards);
    setResultIndex(next);
    const slot = results[next];
    if (slot !== undefined) {
      setSelected(new Set([slot]));
      requestAnimationFrame(() =>
        rowElement(slot)?.scrollIntoView({ block: 'center', behavior: 'smooth' }),
      );
    }
  };
  const shownOccupied = view.sortedSlots.filter((s) => slotMap.has(s));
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

  return (
    // room below the table for the phone's selection bar
    <Stack p="md" gap="sm" pb={isPhone && selectMode ? 80 : undefined}>
      <Group justify="space-between" wrap="wrap">
        <Title order={1} size="h2">
          File Manager
        </Title>
        <PageStatusBar
          syncing={fm.isSyncing}
          loadingMetadata={fm.isLoadingMetadata}
          upload={ws.upload ? { ...ws.upload, cancellable: !!ws.upload.cancellable } : null}
          onCancelUpload={uploads.cancelUploadQueue}
          download={fm.download}
          openingInEditor={actions.editorOpening !== null}
          openingPercent={actions.editorPercent}
          optimising={ws.optimising}
          selectedCount={selected.size}
          canSelectAll={slotMap.size > 0 && !demo}
          onSelectAll={() => {
            setSelected(new Set(slotMap.keys()));
            setSelectMode(true);
          }}
          onClear={() => setSelected(new Set())}
        />
      </Group>
      {demo && (
        <Alert color="violet" title="Demo device" data-testid="file-manager-demo">
          These are the sounds of a simulated device for tours and demonstrations. Nothing here is
          read from or written to real hardware, so playing, downloading and changing slots are off.
          Connect your device over USB to manage its sounds.
        </Alert>
      )}
      <StatusAnnouncer
        text={pageStatusText({
          syncing: fm.isSyncing,
          loadingMetadata: fm.isLoadingMetadata,
          upload: ws.upload,
          openingInEditor: actions.editorOpening !== null,
          download: fm.download,
        })}
      />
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
      <Card withBorder padding="xs">
        <Stack gap="xs">
          <OptionsPart
            narrow={narrow}
            phone={isPhone}
            sortLabel={view.getSortAriaLabel}
            onSort={view.handleColumnSort}
            readOnly={demo}
            location={viewState.location}
            onLocation={(location) => {
              if (viewState.location === 'computer') void controller.stopPreview('computer');
              updateSlotViewState({ location });
            }}
            autoPreview={autoPreview}
            onAutoPreview={(on) => {
              setAutoPreview(on);
              updatePreferences({ autoPreviewOnSelect: on }).catch((error: unknown) =>
                sessionLog('warn', `[FileManager] Could not save auto-preview: ${String(error)}`),
              );
            }}
            showOnlyUsed={showOnlyUsed}
            onShowOnlyUsed={setShowOnlyUsed}
            protectUsed={protectUsed}
            onProtectUsed={setProtectUsed}
            usageKnown={usageKnown}
            recycleBinCount={fm.recycleBinCount}
            onRecycleBin={() => void bin.open()}
            onFindDuplicates={serial && !demo ? actions.openDuplicates : undefined}
            onRefresh={loader.handleSyncProjectCache}
            refreshing={fm.isLoading || fm.isSyncing}
            busy={busy}
          />
          <SearchPart
            searchRef={searchRef}
            query={query}
            onQuery={(q) => {
              setQuery(q);
              setResultIndex(0);
            }}
            onJump={jump}
            resultText={
              query.trim() === ''
                ? null
                : view.searchResults.length === 0
                  ? 'No results'
                  : `${Math.min(resultIndex, view.searchResults.length - 1) + 1}/${view.searchResults.length}`
            }
            filters={viewState.filters}
            onFilters={(filters) => updateSlotViewState({ filters })}
            canSelect={slotMap.size > 0 && !demo}
            selectMode={selectMode}
            onSelectMode={() => {
              if (selectMode) setSelected(new Set());
              setSelectMode(!selectMode);
            }}
            undo={
              ws.undo.length > 0 && !ws.operation
                ? { what: undoWhat(ws.undo[0]), entries: ws.undo.length }
                : null
            }
            onUndo={() => void work.undo(ws.undo[0])}
            apple={isApple}
          />
          {selectedOccupied.length > 0 && !demo && !ws.upload && (
            <BulkActions
              count={selectedOccupied.length}
              narrow={narrow}
              phone={isPhone && selectMode}
              disabled={busy || sender.isSending}
              onDownload={() => void transfers.handleBulkDownload(selectedOccupied)}
              onExportZip={() => void transfers.handleZipExport(selectedOccupied)}
              onRename={() => actions.openBatchRename(selectedOccupied)}
              onOptimise={() => optimiser.handleBulkOptimise(selectedOccupied)}
              onDelete={() => askDelete(selectedOccupied)}
              onSaveAsPack={() => setPackSlots(selectedOccupied)}
              onBatchProcess={
                sender.available
                  ? () => void sender.sendSelectedToBatch(selectedOccupied)
                  : undefined
              }
            />
          )}
        </Stack>
      </Card>
      <Card withBorder padding="xs" data-tour="file-manager.slots">
        {!view.isFilteredView && (
          <SlotTabs
            categories={table}
            active={view.currentTabConfig.name}
            counts={view.tabSlotCounts}
            onChange={changeTab}
            names={renames}
            tabDrag={drag.tabProps}
          />
        )}
        {fm.isLoading && fm.files.length === 0 ? (
          <Text p="md">Reading the device's sample list…</Text>
        ) : view.filteredEmpty ? (
          <Text p="md">
            No samples match your search or filters. Clear the search and filters to see all slots.
          </Text>
        ) : (
          <ScrollArea.Autosize
            mah="65vh"
            data-testid="slot-scroll"
            onScrollPositionChange={() => {
              if (rowMenus.openSlot !== null) rowMenus.closeOnScroll();
            }}
          >
            <SlotTableActionsContext.Provider value={tableActions}>
              <SlotTable
                rows={view.sortedSlots}
                slotMap={slotMap}
                selected={selected}
                selectMode={selectMode}
                narrow={narrow}
                phone={isPhone}
                apple={isApple}
                slotRange={slotRange}
                tabSelection={toggleTabSelection(selected, shownOccupied).state}
                loadingMetadata={fm.isLoadingMetadata}
                playingSlot={fm.playingSlot}
                bufferingSlot={fm.bufferingSlot}
                restoring={fm.restoring}
                busy={busy}
                syncing={fm.isSyncing}
                location={viewState.location}
                sortLabel={view.getSortAriaLabel}
                readOnly={demo}
                dragSource={drag.dragSource}
                dropTarget={drag.dropTarget}
                originSlot={uploads.originSlot}
                operation={ws.operation}
                upload={ws.upload?.waitingFor ? null : ws.upload}
                uploadPercent={work.uploadPercent}
                menuDeps={rowMenus.menuDeps(menuContext)}
                openMenuSlot={rowMenus.openSlot}
                dropNotice={uploads.dropNotice}
              />
            </SlotTableActionsContext.Provider>
            {view.isFilteredView && (
              <Text size="sm" p="xs" c="dimmed">
                Showing {shownOccupied.length} {shownOccupied.length === 1 ? 'result' : 'results'}{' '}
                across all slots
              </Text>
            )}
          </ScrollArea.Autosize>
        )}
      </Card>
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
