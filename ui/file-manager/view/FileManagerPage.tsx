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
import { useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import { appAnalytics, useLatest } from '../../core';
import { useDeviceConnection } from '../../device';
import { fileManagerController, setFileManagerDevice } from '../loader/fileManagerSession';
import { buildSlotMap, slotCategoriesForModel, slotDisplayName } from '../model/slotModel';
import { searchJumpIndex } from '../model/slotView';
import { RecycleBinModal } from '../recycle-bin/RecycleBinModal';
import { useRecycleBinActions } from '../recycle-bin/useRecycleBinActions';
import { useSoundTransfers } from '../transfer/useSoundTransfers';
import { SlotFilterBar } from './SlotFilterBar';
import { SlotTable } from './SlotTable';
import { useSlotView } from './useSlotView';
import { useTabNames } from './useTabNames';
import { updateSlotViewState, useSlotViewState } from './viewState';

type Confirm = { title: string; text: string; slots: number[] } | null;

export function FileManagerPage() {
  const api = useDeviceConnection();
  const apiRef = useLatest(api);
  setFileManagerDevice(apiRef);
  const controller = fileManagerController();
  const fm = useSyncExternalStore(controller.subscribe, controller.getState);
  const viewState = useSlotViewState();
  const [query, setQuery] = useState('');
  const [resultIndex, setResultIndex] = useState(0);
  const [showOnlyUsed, setShowOnlyUsed] = useState(false);
  const [selected, setSelected] = useState<Set<number>>(new Set());
  const [confirm, setConfirm] = useState<Confirm>(null);
  const device = api.state.currentDevice;
  const serial = api.state.isConnected && !api.state.isMockMode ? (device?.serial ?? null) : null;
  const product = device?.product ?? device?.name ?? null;

  useEffect(() => {
    // the device record is new on every connection, so a reconnect loads the list again
    if (serial) void controller.connected(serial, product, device);
    else controller.disconnected();
  }, [controller, serial, product, device]);

  useEffect(() => {
    const reload = () => void controller.loadFiles();
    window.addEventListener('force-cache-sync', reload);
    return () => window.removeEventListener('force-cache-sync', reload);
  }, [controller]);

  const table = slotCategoriesForModel(product);
  useEffect(() => {
    if (!table.some((c) => c.name === viewState.activeTab))
      updateSlotViewState({ activeTab: table[0].name });
  }, [table, viewState.activeTab]);

  const slotMap = useMemo(() => buildSlotMap(fm.files), [fm.files]);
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
  const busy = fm.download !== null || fm.restoring !== null;
  const selectedOccupied = [...selected].filter((s) => slotMap.has(s));

  const changeTab = (tab: string | null) => {
    if (!tab) return;
    updateSlotViewState({ activeTab: tab });
    void appAnalytics.trackFolderNavigated({ tab });
    const category = table.find((c) => c.name === tab);
    if (category) void controller.readTabFirst(category.start, category.end);
  };

  const askDelete = (slots: number[]) => {
    const rows = slots.filter((s) => slotMap.has(s) && !controller.isRomSlot(s));
    const skipped = slots.length - rows.length;
    if (skipped > 0)
      notifications.show({
        color: 'orange',
        title: 'Factory ROM Samples Skipped',
        message: `${skipped} ${skipped === 1 ? 'sample is' : 'samples are'} factory ROM on this device and cannot be deleted.`,
        autoClose: 5000,
      });
    if (rows.length === 0) return;
    if (rows.length === 1) {
      const name = slotDisplayName(slotMap.get(rows[0]), `slot ${rows[0]}`);
      setConfirm({
        title: 'Delete Sample',
        text: `Are you sure you want to delete "${name}"? You can restore it from the recycle bin.`,
        slots: rows,
      });
    } else
      setConfirm({
        title: 'Delete Samples',
        text: `Are you sure you want to delete ${rows.length} samples? You can restore them from the recycle bin.`,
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

  if (!serial)
    return (
      <Stack p="md">
        <Title order={2}>File Manager</Title>
        <Alert color="blue" title="No device connected">
          {api.state.isMockMode
            ? 'The file manager works with a real device. Switch the demo device off and connect your device over USB.'
            : 'Connect your device over USB to see and manage its sample slots.'}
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
          <Button
            size="xs"
            variant="default"
            onClick={() => void controller.loadFiles()}
            loading={fm.isLoading || fm.isSyncing}
          >
            Reload
          </Button>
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
        </Group>
      </Group>
      {fm.error && (
        <Alert
          color="red"
          title="Something went wrong"
          withCloseButton
          onClose={() => controller.setError(null)}
        >
          {fm.error}
        </Alert>
      )}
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
        <SlotFilterBar
          filters={viewState.filters}
          onChange={(filters) => updateSlotViewState({ filters })}
        />
        <Switch
          size="xs"
          label="Show only used"
          checked={showOnlyUsed}
          onChange={(e) => setShowOnlyUsed(e.currentTarget.checked)}
        />
        {fm.isSyncing && <Badge variant="light">Syncing with device…</Badge>}
        {fm.isLoadingMetadata && (
          <Badge variant="light" color="gray">
            Reading sample details…
          </Badge>
        )}
      </Group>
      {selectedOccupied.length > 0 && (
        <Group gap="xs">
          <Text size="sm">{selectedOccupied.length} selected</Text>
          <Button
            size="xs"
            variant="light"
            disabled={busy}
            onClick={() => void transfers.downloadZip(selectedOccupied)}
          >
            Download ZIP ({selectedOccupied.length})
          </Button>
          {transfers.canSaveToFolder && (
            <Button
              size="xs"
              variant="light"
              disabled={busy}
              onClick={() => void transfers.downloadToFolder(selectedOccupied)}
            >
              Download to folder ({selectedOccupied.length})
            </Button>
          )}
          <Button
            size="xs"
            variant="light"
            color="red"
            disabled={busy}
            onClick={() => askDelete(selectedOccupied)}
          >
            Delete ({selectedOccupied.length})
          </Button>
          <Button size="xs" variant="subtle" onClick={() => setSelected(new Set())}>
            Clear selection
          </Button>
        </Group>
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
          <ScrollArea.Autosize mah="65vh">
            <SlotTable
              rows={view.sortedSlots}
              slotMap={slotMap}
              selected={selected}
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
              onPlay={(slot) => void controller.play(slot, viewState.location)}
              onDownload={(slot) => void transfers.downloadOne(slot)}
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
      <RecycleBinModal {...bin.modalProps} />
      {bin.occupiedPrompt}
    </Stack>
  );
}
