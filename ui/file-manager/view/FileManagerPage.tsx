// The "/file-manager" page: the connected device's slots in tabs with search, filters and
// sort; preview on the device or the computer; downloads; deletion through the recycle bin.
import {
  Alert,
  Badge,
  Button,
  Card,
  Group,
  Modal,
  Progress,
  ScrollArea,
  SegmentedControl,
  Stack,
  Switch,
  Tabs,
  Text,
  TextInput,
  Title,
  CloseButton,
} from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import {
  appAnalytics,
  loadPreferences,
  sessionLog,
  updatePreferences,
  useLatest,
} from '../../core';
import { useDeviceConnection } from '../../device';
import {
  fileManagerController,
  fileManagerSlotWork,
  setFileManagerDevice,
} from '../loader/fileManagerSession';
import { planBatchMove } from '../model/batchMovePlan';
import { undoTypeWord } from '../model/undoHistory';
import {
  collectDroppedFiles,
  isAcceptedAudioFile,
  planFileDrop,
  UPLOAD_ACCEPT,
} from '../transfer/droppedFiles';
import { BatchRenameModal } from './BatchRenameModal';
import { OptimiseModal } from './OptimiseModal';
import { usePendingPlacement } from './usePendingPlacement';
import { useWriteBack } from './useWriteBack';
import { useSendToBatch } from './useSendToBatch';
import { BulkActions } from './BulkActions';
import { SaveAsPackModal } from './SaveAsPackModal';
import { useOpenSlotInEditor } from './useOpenSlotInEditor';
import { pageStatusText, StatusAnnouncer } from './StatusAnnouncer';
import { FindDuplicatesModal, useDuplicateFinder } from './FindDuplicatesModal';
import { useSlotDrag } from './useSlotDrag';
import { SlotRowMenu } from './SlotRowMenu';
import { findDuplicateTarget } from '../model/freeSlots';
import { buildSlotMap, slotCategoriesForModel, slotDisplayName } from '../model/slotModel';
import { clickRow, neighbourCategory, neighbourRow } from '../model/slotSelection';
import {
  deviceSelectionKey,
  recallSelection,
  rememberSelection,
  toggleTabSelection,
} from '../model/selectionMemory';
import { searchJumpIndex } from '../model/slotView';
import { RecycleBinModal } from '../recycle-bin/RecycleBinModal';
import { useRecycleBinActions } from '../recycle-bin/useRecycleBinActions';
import { useSoundTransfers } from '../transfer/useSoundTransfers';
import { SlotFilterBar } from './SlotFilterBar';
import { SlotTable } from './SlotTable';
import { useSlotKeyboard } from './useSlotKeyboard';
import { useSlotView } from './useSlotView';
import { useTabNames } from './useTabNames';
import { updateSlotViewState, useSlotViewState } from './viewState';

type Confirm = { title: string; text: string; slots: number[]; inUse?: string } | null;

interface OperationConfirm {
  title: string;
  text: string;
  notice?: { title: string; text: string };
  pairs?: { from: number; to: number; name: string; occupied: boolean }[];
  more?: number;
  confirmLabel: string;
  color: string;
  run: () => void;
}

const isApple = typeof navigator !== 'undefined' && /Mac|iPhone|iPad/.test(navigator.platform);
const projectIds = (ids: readonly string[]) =>
  ids.map((id) => `P${id.padStart(2, '0')}`).join(', ');

const projectList = (ids: readonly string[]) => ids.map((id) => `P${id}`).join(', ');

export function FileManagerPage() {
  const api = useDeviceConnection();
  const apiRef = useLatest(api);
  setFileManagerDevice(apiRef);
  const controller = fileManagerController();
  const fm = useSyncExternalStore(controller.subscribe, controller.getState);
  const work = fileManagerSlotWork();
  const ws = useSyncExternalStore(work.subscribe, work.getState);
  const [opConfirm, setOpConfirm] = useState<OperationConfirm | null>(null);
  const [optimiseSlots, setOptimiseSlots] = useState<number[] | null>(null);
  const [renameSlots, setRenameSlots] = useState<number[] | null>(null);
  const [packSlots, setPackSlots] = useState<number[] | null>(null);
  const [uploadTarget, setUploadTarget] = useState<number | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const [menuSlot, setMenuSlot] = useState<number | null>(null);
  const [renaming, setRenaming] = useState<{ slot: number; text: string } | null>(null);
  const viewState = useSlotViewState();
  const [query, setQuery] = useState('');
  const [resultIndex, setResultIndex] = useState(0);
  const [showOnlyUsed, setShowOnlyUsed] = useState(false);
  const [selected, setSelected] = useState<Set<number>>(new Set());
  const [selectMode, setSelectMode] = useState(false);
  const [confirm, setConfirm] = useState<Confirm>(null);
  const [lastClicked, setLastClicked] = useState<number | null>(null);
  // off at every visit: protection is a deliberate choice for this sitting
  const [protectUsed, setProtectUsed] = useState(false);
  const [autoPreview, setAutoPreview] = useState(false);
  const searchRef = useRef<HTMLInputElement>(null);
  const device = api.state.currentDevice;
  const demo = api.state.isMockMode;
  const serial = api.state.isConnected && !demo ? (device?.serial ?? null) : null;
  const product = device?.product ?? device?.name ?? null;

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
    // the device record is new on every connection, so a reconnect loads the list again
    if (serial) void controller.connected(serial, product, device);
    else {
      work.reset();
      if (demo) void controller.showDemo(product);
      else controller.disconnected();
    }
  }, [controller, work, serial, product, device, demo]);

  useEffect(() => {
    let live = true;
    void loadPreferences().then((p) => live && setAutoPreview(p.autoPreviewOnSelect));
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    const reload = () => {
      void controller.loadFiles();
      void controller.syncProjectUsage(true);
    };
    window.addEventListener('force-cache-sync', reload);
    return () => window.removeEventListener('force-cache-sync', reload);
  }, [controller]);

  const table = slotCategoriesForModel(product);
  useEffect(() => {
    if (!table.some((c) => c.name === viewState.activeTab))
      updateSlotViewState({ activeTab: table[0].name });
  }, [table, viewState.activeTab]);

  const slotMap = useMemo(
    () => buildSlotMap(fm.files, fm.projectUsage),
    [fm.files, fm.projectUsage],
  );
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
  });
  const transfers = useSoundTransfers(controller);
  const tabNames = useTabNames(fm.serial);
  const bin = useRecycleBinActions(controller, slotMap, fm.serial, fm.product);
  const busy =
    fm.download !== null ||
    fm.restoring !== null ||
    ws.operation !== null ||
    ws.optimising !== null;
  const nameOf = (slot: number) => slotDisplayName(slotMap.get(slot), `Slot ${slot}`);

  const drag = useSlotDrag({
    canDrag: (slot) => !demo && slotMap.has(slot) && !busy && ws.upload?.slot !== slot,
    draggedSet: (slot) =>
      selected.has(slot)
        ? [...selected].filter((s) => slotMap.has(s)).sort((a, b) => a - b)
        : [slot],
    label: (slot, count) => (count > 1 ? `Move ${count} samples` : `${slot}: ${nameOf(slot)}`),
    onInternalDrop: (a, b) => askMoveOrSwap(a, b),
    onBatchDrop: (slots, target) => askBatchMove(slots, target),
    onFileDrop: (transfer, slot) => void dropFiles(transfer, slot),
  });

  const askMoveOrSwap = (a: number, b: number) => {
    if (!slotMap.has(a) || a === b || busy) return;
    const swap = slotMap.has(b);
    const projects = [
      ...new Set([
        ...(slotMap.get(a)?.usedInProjects ?? []),
        ...(slotMap.get(b)?.usedInProjects ?? []),
      ]),
    ].sort();
    const verb = projects.length === 1 ? 'references' : 'reference';
    setOpConfirm({
      title: swap ? 'Swap Samples?' : 'Move Sample?',
      text: swap
        ? `Swap “${nameOf(a)}” (slot ${a}) with “${nameOf(b)}” (slot ${b})?`
        : `Move “${nameOf(a)}” from slot ${a} to slot ${b}?`,
      notice:
        projects.length === 0
          ? undefined
          : swap
            ? {
                title: 'Projects Use These Slots',
                text: `${projectIds(projects)} ${verb} slot ${a} or ${b}. After the swap those projects will play the swapped samples. Project files on the device are not modified.`,
              }
            : {
                title: 'Projects Use This Slot',
                text: `${projectIds(projects)} ${verb} slot ${a}. After the move those projects will point at an empty slot. Project files on the device are not modified.`,
              },
      confirmLabel: swap ? 'Swap' : 'Move',
      color: swap ? 'grape' : 'blue',
      run: () => void work.moveOrSwap(a, b, projects),
    });
  };

  const askBatchMove = (slots: number[], target: number) => {
    if (busy) return;
    const plan = planBatchMove(slots, target, (s) => slotMap.has(s));
    if (plan.kind === 'empty') return;
    if (plan.kind === 'outOfRange') {
      notifications.show({ color: 'red', title: 'Out of Range', message: plan.message });
      return;
    }
    const dragged = new Set(slots);
    const occupied = new Set(plan.occupiedTargets);
    const projects = [
      ...new Set(slots.flatMap((s) => slotMap.get(s)?.usedInProjects ?? [])),
    ].sort();
    const k = plan.occupiedTargets.length;
    setOpConfirm({
      title: `Move ${plan.count} Samples?`,
      text:
        `Move ${plan.count} samples to slots ${target}-${plan.last}?` +
        (k > 0
          ? ` ${k} target ${k === 1 ? 'slot is' : 'slots are'} occupied (${plan.occupiedTargets.join(', ')}). ${k === 1 ? 'It' : 'These'} will be skipped.`
          : ''),
      notice:
        projects.length === 0
          ? undefined
          : {
              title: 'Projects Use These Slots',
              text: `${projectIds(projects)} ${projects.length === 1 ? 'references' : 'reference'} one or more of these slots. After the move those projects will point at empty slots. Project files on the device are not modified.`,
            },
      pairs: plan.pairs
        .slice(0, 10)
        .map((p) => ({ ...p, name: nameOf(p.from), occupied: occupied.has(p.to) })),
      more: Math.max(0, plan.pairs.length - 10),
      confirmLabel: 'Move All',
      color: 'blue',
      run: () =>
        void work.batchMove(plan.pairs.filter((p) => !slotMap.has(p.to) || dragged.has(p.to))),
    });
  };

  const dropFiles = async (transfer: DataTransfer, slot: number) => {
    if (demo) return;
    const files = await collectDroppedFiles(transfer);
    const plan = planFileDrop(files, slot, fm.soundsFolderId != null);
    if ('error' in plan) {
      controller.setError(plan.error);
      return;
    }
    controller.putPlaceholders(plan.items.map((i) => i.targetSlot));
    work.enqueue(plan.items);
  };

  const pickFile = (file: File | undefined) => {
    const slot = uploadTarget ?? [...selected][0];
    setUploadTarget(null);
    if (!file || slot == null) return;
    if (!isAcceptedAudioFile(file.name)) {
      controller.setError('Unsupported file format. Supported: WAV, AIFF, MP3');
      return;
    }
    if (fm.soundsFolderId == null) {
      controller.setError('Sounds folder not discovered. Please reload files first.');
      return;
    }
    setSelected(new Set());
    work.enqueue([{ file, targetSlot: slot }]);
  };
  const selectedOccupied = [...selected].filter((s) => slotMap.has(s));
  const editor = useOpenSlotInEditor(controller, serial);
  const duplicates = useDuplicateFinder(controller, serial, slotMap);
  const sender = useSendToBatch({
    slotMap,
    isConnected: serial !== null,
    currentDevice: { serial, product },
    selectedSlots: selected,
    downloadFile: async (nodeId) => (await controller.ops().downloadFile(nodeId)).data,
    getFileMetadata: (nodeId) => controller.ops().getFileMetadata(nodeId),
  });

  const changeTab = (tab: string | null) => {
    if (!tab) return;
    updateSlotViewState({ activeTab: tab });
    void appAnalytics.trackFolderNavigated({ tab });
    const category = table.find((c) => c.name === tab);
    if (category) void controller.readTabFirst(category.start, category.end);
  };

  const askDelete = (slots: number[]) => {
    if (demo) return;
    if (slots.length === 1) {
      const row = slotMap.get(slots[0]);
      if (!row) return;
      const name = slotDisplayName(row, `slot ${slots[0]}`);
      const used = row.usedInProjects;
      if (controller.isRomSlot(slots[0])) {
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
        slots,
        inUse:
          used.length === 0
            ? undefined
            : `This sample is used in ${used.length} ${used.length === 1 ? 'project' : 'projects'}: ${projectList(used)}. Deleting it will affect ${used.length === 1 ? 'this project' : 'these projects'}.`,
      });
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
    if (slots.length === 1) {
      const result = await controller.deleteSlot(slots[0]);
      if (result.refused)
        notifications.show({ color: 'red', title: 'Sample Not Deleted', message: result.refused });
    } else {
      const result = await controller.deleteSlots(slots);
      const notDone = [...result.refused, ...result.failed];
      if (notDone.length > 0)
        notifications.show({
          color: 'yellow',
          title: 'Partial Deletion',
          message: `Deleted ${result.deleted.length} of ${slots.length} samples.  Failed slots: ${notDone.join(', ')}.${result.refused.length > 0 ? ' Slots whose recycle-bin copy could not be kept were left on the device.' : ''}`,
        });
    }
    setSelected(
      (s) =>
        new Set([...s].filter((slot) => controller.getState().files.some((f) => f.slot === slot))),
    );
  };

  const play = (slot: number) => {
    if (demo) return;
    void controller.play(slot, viewState.location);
  };

  // Browsing with the arrow keys keeps two rows visible beyond the chosen one, so the
  // user sees what comes next; the scroll margin makes "nearest" leave that room.
  const scrollToSlot = (slot: number, block: ScrollLogicalPosition) =>
    requestAnimationFrame(() => {
      const row = document.querySelector<HTMLElement>(`[data-slot="${slot}"]`);
      if (!row) return;
      row.style.scrollMarginBlock = `${2 * row.offsetHeight}px`;
      row.scrollIntoView({ block });
    });

  const duplicate = async (slot: number) => {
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

  const startRename = (slot: number) => {
    if (demo || busy || !slotMap.has(slot)) return;
    setRenaming({ slot, text: slotDisplayName(slotMap.get(slot)) });
  };
  const confirmRename = () => {
    if (!renaming) return;
    setRenaming(null);
    void work.rename(renaming.slot, renaming.text);
  };

  const menuFor = (slot: number) => {
    const row = slotMap.get(slot);
    const inSelection = selected.has(slot) ? selectedOccupied.length : 0;
    const bulkSlots = selectedOccupied;
    const close = () => setMenuSlot(null);
    const act = (f: () => void) => () => {
      close();
      f();
    };
    return (
      <SlotRowMenu
        slot={slot}
        label={row ? slotDisplayName(row, `Slot ${slot}`) : `slot ${slot}`}
        occupied={!!row}
        isPlaying={fm.playingSlot === slot}
        selectedCount={inSelection}
        isProtected={protectUsed && (row?.usedInProjects.length ?? 0) > 0}
        disabled={busy || fm.isSyncing || demo || sender.isSending}
        opened={menuSlot === slot}
        onChange={(open) => setMenuSlot(open ? slot : null)}
        actions={{
          play: act(() => play(slot)),
          edit: act(() => void editor.handleEdit(slot)),
          rename: act(() => startRename(slot)),
          download: act(() => void transfers.downloadOne(slot)),
          duplicate: act(() => void duplicate(slot)),
          optimise: act(() => setOptimiseSlots([slot])),
          uploadHere: act(() => {
            setUploadTarget(slot);
            fileInput.current?.click();
          }),
          delete: act(() => askDelete([slot])),
          bulkDownload: act(
            () =>
              void (transfers.canSaveToFolder
                ? transfers.downloadToFolder(bulkSlots)
                : transfers.downloadZip(bulkSlots)),
          ),
          zipExport: act(() => void transfers.downloadZip(bulkSlots)),
          bulkOptimise: act(() => setOptimiseSlots(bulkSlots)),
          bulkDelete: act(() => askDelete(bulkSlots)),
          saveAsPack: act(() => setPackSlots(bulkSlots)),
          batchProcess: sender.available
            ? act(() => void sender.sendSelectedToBatch(bulkSlots))
            : undefined,
        }}
      />
    );
  };

  const placement = usePendingPlacement({
    work,
    slotMap,
    product,
    protectUsed,
    enabled: !demo && !busy && !ws.upload,
  });

  const writeBack = useWriteBack({
    work,
    serial,
    ready:
      serial !== null &&
      fm.soundsFolderId !== null &&
      !fm.isLoading &&
      !fm.isSyncing &&
      !busy &&
      !ws.upload,
  });

  const onRowClick = (slot: number, event: React.MouseEvent) => {
    if (busy) return;
    if (placement.onRowClick(slot)) return;
    const out = clickRow(
      { selected, lastClicked },
      slot,
      { shift: event.shiftKey, toggle: event.ctrlKey || event.metaKey },
      { rows: view.sortedSlots, slotMap, selectMode, canUpload: !demo && !ws.upload },
    );
    setSelected(new Set(out.selected));
    setLastClicked(out.lastClicked);
    if (out.pickFile) {
      setUploadTarget(slot);
      fileInput.current?.click();
    }
    // only a row whose details are read plays at once; one still loading would stall the click
    if (out.preview && autoPreview && slotMap.get(slot)?.metadata) play(slot);
  };

  useSlotKeyboard({
    blocked: busy,
    onArrow: (key) => {
      if (key === 'ArrowLeft' || key === 'ArrowRight') {
        const next = neighbourCategory(
          table,
          view.currentTabConfig.name,
          key === 'ArrowLeft' ? -1 : 1,
          slotMap,
          showOnlyUsed,
        );
        if (!next) return;
        changeTab(next.tab);
        setSelected(next.slot == null ? new Set() : new Set([next.slot]));
        document
          .querySelector('[data-testid="slot-scroll"] .mantine-ScrollArea-viewport')
          ?.scrollTo({ top: 0 });
        if (next.slot != null && autoPreview) play(next.slot);
        return;
      }
      if (selected.size !== 1) return;
      const next = neighbourRow(
        view.sortedSlots,
        slotMap,
        [...selected][0],
        key === 'ArrowUp' ? -1 : 1,
      );
      if (next == null) return;
      setSelected(new Set([next]));
      setLastClicked(next);
      scrollToSlot(next, 'nearest');
      if (autoPreview) play(next);
    },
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
        <Title order={2}>File Manager</Title>
        <Alert color="blue" title="No Device Connected">
          Connect your EP device via USB to get started. The connection indicator in the top-right
          will turn green when connected.
        </Alert>
      </Stack>
    );

  return (
    <Stack p="md" gap="sm">
      <Group justify="space-between">
        <Title order={2}>File Manager</Title>
        <Group gap="xs">
          <SegmentedControl
            aria-label="Play on"
            size="xs"
            value={viewState.location}
            onChange={(value) => {
              if (viewState.location === 'computer') void controller.stopPreview('computer');
              updateSlotViewState({ location: value as 'device' | 'computer' });
            }}
            data={[
              { value: 'device', label: 'Device' },
              { value: 'computer', label: 'Computer' },
            ]}
          />
          {!demo && (
            <Button
              size="xs"
              variant="default"
              onClick={() => {
                void controller.loadFiles();
                void controller.syncProjectUsage(true);
              }}
              loading={fm.isLoading || fm.isSyncing}
            >
              Reload
            </Button>
          )}
          {fm.recycleBinCount > 0 && !busy && (
            <Button
              size="xs"
              variant="default"
              onClick={() => void bin.open()}
              title={`${fm.recycleBinCount} deleted ${fm.recycleBinCount === 1 ? 'sample' : 'samples'} can be restored from the recycle bin.`}
            >
              Recycle Bin ({fm.recycleBinCount})
            </Button>
          )}
          {serial && !demo && (
            <Button
              size="xs"
              variant="default"
              disabled={busy}
              onClick={duplicates.open}
              title="Scan for duplicate samples on your device. Duplicates are detected by file size and content hash."
            >
              Find Duplicates
            </Button>
          )}
        </Group>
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
          openingInEditor: editor.opening !== null,
          download: fm.download,
        })}
      />
      {placement.banner}
      {fm.error && (
        <Alert
          color="red"
          title="Something went wrong"
          withCloseButton
          closeButtonLabel="Dismiss the error"
          onClose={() => controller.setError(null)}
        >
          {fm.error}
        </Alert>
      )}
      {(ws.upload || ws.undo.length > 0 || ws.optimising !== null || editor.opening !== null) && (
        <Group gap="xs">
          {ws.upload && (
            <>
              <Badge variant="light" color="blue" aria-live="polite">
                Uploading {ws.upload.current}/{ws.upload.total}
              </Badge>
              {ws.upload.cancellable && (
                <Button
                  size="compact-xs"
                  color="red"
                  variant="light"
                  aria-label="Cancel upload"
                  title="Stop the current upload operation. Files already uploaded will remain on the device."
                  onClick={() => work.cancelUploads()}
                >
                  Cancel
                </Button>
              )}
            </>
          )}
          {editor.opening !== null && (
            <Badge
              variant="light"
              title="Downloading the sample from your device so it can be opened in the editor."
            >
              Downloading sample...
            </Badge>
          )}
          {ws.optimising !== null && (
            <Badge variant="light" color="grape">
              Optimising slot {ws.optimising}
            </Badge>
          )}
          {ws.undo.length > 0 && !ws.operation && (
            <Button
              size="xs"
              variant="default"
              title={`Undo ${undoTypeWord(ws.undo[0])} (${isApple ? '⌘Z' : 'Ctrl+Z'})`}
              onClick={() => void work.undo()}
            >
              Undo{ws.undo.length > 1 ? ` (${ws.undo.length})` : ''}
            </Button>
          )}
        </Group>
      )}
      <input
        ref={fileInput}
        type="file"
        accept={UPLOAD_ACCEPT}
        hidden
        aria-hidden="true"
        tabIndex={-1}
        data-testid="slot-file-input"
        onChange={(e) => {
          pickFile(e.currentTarget.files?.[0]);
          e.currentTarget.value = '';
        }}
      />
      {fm.download && (
        <Stack gap={2}>
          <Text size="sm">
            Downloading {fm.download.current}/{fm.download.total}
          </Text>
          <Progress
            value={(fm.download.current / fm.download.total) * 100}
            aria-label="Download progress"
          />
        </Stack>
      )}
      <Group gap="xs" wrap="wrap">
        <TextInput
          ref={searchRef}
          size="xs"
          aria-label="Search samples"
          placeholder="Search samples..."
          value={query}
          onChange={(e) => {
            setQuery(e.currentTarget.value);
            setResultIndex(0);
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              const results = view.searchResults;
              const current = results[Math.min(resultIndex, results.length - 1)];
              const alone = selected.size === 1 && selected.has(current);
              const next = searchJumpIndex(resultIndex, results.length, alone, e.shiftKey);
              setResultIndex(next);
              const slot = results[next];
              if (slot !== undefined) {
                setSelected(new Set([slot]));
                requestAnimationFrame(() =>
                  document
                    .querySelector(`[data-slot="${slot}"]`)
                    ?.scrollIntoView({ block: 'center', behavior: 'smooth' }),
                );
              }
            }
            if (e.key === 'Escape') {
              setQuery('');
              e.currentTarget.blur();
            }
          }}
          rightSection={
            query ? (
              <CloseButton size="xs" aria-label="Clear search" onClick={() => setQuery('')} />
            ) : null
          }
        />
        {query.trim() !== '' && (
          <Text size="xs" c="dimmed">
            {view.searchResults.length === 0
              ? 'No results'
              : `${Math.min(resultIndex, view.searchResults.length - 1) + 1}/${view.searchResults.length}`}
          </Text>
        )}
        {slotMap.size > 0 && (
          <Button
            size="xs"
            variant="default"
            title="Select every sample across all banks on the device in one go, ready for a bulk action like Optimise, Export or Delete."
            onClick={() => {
              setSelected(new Set(slotMap.keys()));
              setSelectMode(true);
            }}
          >
            Select all on device
          </Button>
        )}
        {slotMap.size > 0 && !demo && (
          <Button
            size="xs"
            variant={selectMode ? 'light' : 'default'}
            data-tour="file-manager.select"
            title={
              selectMode
                ? 'Done leaves select mode and clears the selection.'
                : 'Turn on select mode to tick multiple samples with checkboxes for bulk actions like download, optimise or delete.  Shift+click and Cmd/Ctrl+click still work too.'
            }
            onClick={() => {
              if (selectMode) setSelected(new Set());
              setSelectMode(!selectMode);
            }}
          >
            {selectMode ? 'Done' : 'Select'}
          </Button>
        )}
        <SlotFilterBar
          filters={viewState.filters}
          onChange={(filters) => updateSlotViewState({ filters })}
        />
        <Switch
          size="xs"
          label="Auto-preview"
          title="When enabled, selecting a sample row automatically plays a preview. Use arrow keys to browse through samples quickly."
          checked={autoPreview}
          disabled={demo}
          onChange={(e) => {
            const on = e.currentTarget.checked;
            setAutoPreview(on);
            updatePreferences({ autoPreviewOnSelect: on }).catch((error: unknown) =>
              sessionLog('warn', `[FileManager] Could not save auto-preview: ${String(error)}`),
            );
          }}
        />
        <Switch
          size="xs"
          label="Show only used"
          title="When enabled, only shows samples that are currently used in one or more projects. Useful for identifying which samples are safe to delete without affecting your projects."
          checked={showOnlyUsed}
          disabled={!usageKnown}
          onChange={(e) => setShowOnlyUsed(e.currentTarget.checked)}
        />
        <Switch
          size="xs"
          label="Protect used"
          title="When enabled, prevents deletion and overwriting of samples that are used in projects. Disable this to allow changes to project samples."
          checked={protectUsed}
          disabled={!usageKnown || demo}
          onChange={(e) => setProtectUsed(e.currentTarget.checked)}
        />
        {fm.isSyncing && <Badge variant="light">Syncing with device…</Badge>}
        {fm.isLoadingMetadata && (
          <Badge variant="light" color="gray">
            Reading sample details…
          </Badge>
        )}
      </Group>
      {selectedOccupied.length > 0 && !demo && (
        <BulkActions
          count={selectedOccupied.length}
          disabled={busy || sender.isSending}
          canSaveToFolder={transfers.canSaveToFolder}
          onDownloadZip={() => void transfers.downloadZip(selectedOccupied)}
          onDownloadToFolder={() => void transfers.downloadToFolder(selectedOccupied)}
          onRename={() => setRenameSlots(selectedOccupied)}
          onOptimise={() => setOptimiseSlots(selectedOccupied)}
          onDelete={() => askDelete(selectedOccupied)}
          onClear={() => setSelected(new Set())}
          onSaveAsPack={() => setPackSlots(selectedOccupied)}
          onBatchProcess={
            sender.available ? () => void sender.sendSelectedToBatch(selectedOccupied) : undefined
          }
        />
      )}
      <Card withBorder padding="xs">
        {!view.isFilteredView && (
          <Tabs value={view.currentTabConfig.name} onChange={changeTab}>
            <Tabs.List>
              {table.map((c) => (
                <Tabs.Tab
                  key={c.name}
                  value={c.name}
                  title={`Slots ${c.start}-${c.end} · ${view.tabSlotCounts[c.name] ?? 0} used${c.rom ? ' · ROM (read-only factory content)' : ''} · Double-click to rename`}
                  onDoubleClick={() => tabNames.startEditing(c.name)}
                >
                  {tabNames.customTabNames[c.name] ?? c.name}
                  {c.rom && <span aria-label="ROM bank, read-only"> 🔒</span>}
                </Tabs.Tab>
              ))}
            </Tabs.List>
          </Tabs>
        )}
        {tabNames.editingTab && (
          <Group gap="xs" p="xs" align="flex-end">
            <TextInput
              size="xs"
              label={`Name for the ${tabNames.editingTab} tab`}
              maxLength={12}
              autoFocus
              onFocus={(e) => e.currentTarget.select()}
              value={tabNames.editingTabName}
              onChange={(e) => tabNames.setEditingTabName(e.currentTarget.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') tabNames.confirm();
                if (e.key === 'Escape') tabNames.cancel();
              }}
            />
            <Button size="xs" onClick={tabNames.confirm}>
              Save
            </Button>
            <Button size="xs" variant="default" onClick={tabNames.cancel}>
              Cancel
            </Button>
            {tabNames.customTabNames[tabNames.editingTab] && (
              <Button
                size="xs"
                variant="subtle"
                aria-label={`Reset ${tabNames.customTabNames[tabNames.editingTab]} to ${tabNames.editingTab}`}
                onClick={tabNames.resetToDefault}
              >
                Reset to default
              </Button>
            )}
          </Group>
        )}
        {fm.isLoading && fm.files.length === 0 ? (
          <Text p="md">Reading the device's sample list…</Text>
        ) : view.filteredEmpty ? (
          <Text p="md">
            No samples match your search or filters. Clear the search and filters to see all slots.
          </Text>
        ) : (
          <ScrollArea.Autosize mah="65vh" data-testid="slot-scroll">
            <SlotTable
              rows={view.sortedSlots}
              slotMap={slotMap}
              selected={selected}
              selectMode={selectMode}
              tabSelection={
                toggleTabSelection(
                  selected,
                  view.sortedSlots.filter((s) => slotMap.has(s)),
                ).state
              }
              onToggleTab={() =>
                setSelected(
                  toggleTabSelection(
                    selected,
                    view.sortedSlots.filter((s) => slotMap.has(s)),
                  ).next,
                )
              }
              onToggle={(slot) =>
                setSelected((s) => {
                  const next = new Set(s);
                  if (next.has(slot)) next.delete(slot);
                  else next.add(slot);
                  return next;
                })
              }
              loadingMetadata={fm.isLoadingMetadata}
              playingSlot={fm.playingSlot}
              bufferingSlot={fm.bufferingSlot}
              restoring={fm.restoring}
              busy={busy}
              isRom={(slot) => controller.isRomSlot(slot)}
              sortLabel={view.getSortAriaLabel}
              onSort={view.handleColumnSort}
              onPlay={play}
              onRowClick={onRowClick}
              readOnly={demo}
              rowDrag={drag.rowProps}
              dragSource={drag.dragSource}
              dropTarget={drag.dropTarget}
              operation={ws.operation}
              upload={ws.upload}
              menu={menuFor}
              onContextMenu={(slot) => setMenuSlot(slot)}
              rename={{
                slot: renaming?.slot ?? null,
                text: renaming?.text ?? '',
                onStart: startRename,
                onChange: (text) => setRenaming((r) => (r ? { ...r, text } : r)),
                onConfirm: confirmRename,
                onCancel: () => setRenaming(null),
              }}
              onDownload={(slot) => void transfers.downloadOne(slot)}
              onEdit={(slot) => void editor.handleEdit(slot)}
              onDelete={(slot) => askDelete([slot])}
            />
            {view.isFilteredView && (
              <Text size="sm" p="xs" c="dimmed">
                Showing {view.sortedSlots.filter((s) => slotMap.has(s)).length}{' '}
                {view.sortedSlots.filter((s) => slotMap.has(s)).length === 1 ? 'result' : 'results'}{' '}
                across all slots
              </Text>
            )}
          </ScrollArea.Autosize>
        )}
      </Card>
      <Modal opened={confirm !== null} onClose={() => setConfirm(null)} title={confirm?.title}>
        {confirm && (
          <Stack>
            <Text>{confirm.text}</Text>
            {confirm.inUse && (
              <Alert color="yellow" title="Warning: Sample In Use">
                {confirm.inUse}
              </Alert>
            )}
            {confirm.slots.length > 1 && (
              <ScrollArea.Autosize mah={200}>
                {confirm.slots.map((s) => (
                  <Text key={s} size="sm">
                    {s}: {slotDisplayName(slotMap.get(s), `slot ${s}`)}
                  </Text>
                ))}
              </ScrollArea.Autosize>
            )}
            <Group justify="flex-end">
              <Button variant="default" onClick={() => setConfirm(null)}>
                Cancel
              </Button>
              <Button color="red" onClick={() => void runDelete(confirm.slots)}>
                {confirm.slots.length > 1 ? `Delete ${confirm.slots.length}` : 'Delete'}
              </Button>
            </Group>
          </Stack>
        )}
      </Modal>
      <Modal
        opened={opConfirm !== null}
        onClose={() => setOpConfirm(null)}
        title={opConfirm?.title}
      >
        {opConfirm && (
          <Stack>
            <Text>{opConfirm.text}</Text>
            {opConfirm.notice && (
              <Alert color="yellow" title={opConfirm.notice.title}>
                {opConfirm.notice.text}
              </Alert>
            )}
            {opConfirm.pairs && (
              <Stack gap={2}>
                {opConfirm.pairs.map((p) => (
                  <Text key={p.from} size="sm" c={p.occupied ? 'dimmed' : undefined}>
                    {p.from} → {p.to}: {p.name}
                  </Text>
                ))}
                {(opConfirm.more ?? 0) > 0 && <Text size="sm">...and {opConfirm.more} more</Text>}
              </Stack>
            )}
            <Group justify="flex-end">
              <Button variant="default" onClick={() => setOpConfirm(null)}>
                Cancel
              </Button>
              <Button
                color={opConfirm.color}
                onClick={() => {
                  setOpConfirm(null);
                  opConfirm.run();
                }}
              >
                {opConfirm.confirmLabel}
              </Button>
            </Group>
          </Stack>
        )}
      </Modal>
      {renameSlots && (
        <BatchRenameModal
          slots={renameSlots}
          nameOf={(slot) => slotDisplayName(slotMap.get(slot))}
          onClose={() => setRenameSlots(null)}
          onApply={(list) => {
            setRenameSlots(null);
            void work.batchRename(list);
          }}
        />
      )}
      <OptimiseModal
        slots={optimiseSlots}
        slotMap={slotMap}
        onClose={() => setOptimiseSlots(null)}
        onConfirm={(slots, options, reducible) => {
          setOptimiseSlots(null);
          if (reducible === 0) {
            notifications.show({
              color: 'gray',
              title: 'Nothing to Optimise',
              message: 'No samples need rewriting at the chosen target rate.',
              autoClose: 4000,
            });
            return;
          }
          void work.optimise(slots, options);
        }}
      />
      {placement.modal}
      {placement.cursorLabel}
      {writeBack.modal}
      <FindDuplicatesModal
        opened={duplicates.opened}
        onClose={duplicates.close}
        groups={duplicates.groups}
        isScanning={duplicates.scanning}
        onScan={() => void duplicates.scan()}
        onDeleteSlots={(slots) =>
          void duplicates
            .deleteSlots(slots)
            .then((deleted) =>
              setSelected((old) => new Set([...old].filter((s) => !deleted.includes(s)))),
            )
        }
        slotMap={slotMap}
      />
      <SaveAsPackModal
        slots={packSlots}
        onClose={() => setPackSlots(null)}
        controller={controller}
      />
      <RecycleBinModal {...bin.modalProps} />
      {bin.occupiedPrompt}
    </Stack>
  );
}
