// The recycle bin's page actions: open the dialog, restore one item or a selection (around
// ROM and occupied slots), download an item, delete one permanently, empty the bin.
import { Button, Group, Modal, Stack, Text } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { useState, type ReactNode } from 'react';
import {
  appAnalytics,
  errorText,
  getRecycleBinRetentionDays,
  safeFileBaseName,
  sessionLog,
  shareFile,
} from '../../core';
import type { FileManagerController } from '../loader/FileManagerController';
import { findFreeSlotInCategory, findFreeUserSlot } from '../model/freeSlots';
import { slotDisplayName, type SlotMap } from '../model/slotModel';
import { createWavFile } from '../transfer/soundFiles';
import { bulkRestoreReport, restoredText, restoreSelection } from './bulkRestore';
import type { RecycleBinModalProps } from './RecycleBinModal';
import {
  emptyRecycleBin,
  getRecycleBinItems,
  removeFromRecycleBin,
  type RecycleBinItem,
} from '../../device';

type Prompt =
  | { kind: 'occupied'; item: RecycleBinItem; slot: number; free: number | null; current: string }
  | { kind: 'empty'; count: number }
  | null;

export function useRecycleBinActions(
  controller: FileManagerController,
  slotMap: SlotMap,
  serial: string | null,
  product: string | null,
) {
  const [opened, setOpened] = useState(false);
  const [items, setItems] = useState<RecycleBinItem[]>([]);
  const [retentionDays, setRetentionDays] = useState(30);
  const [selectedKeys, setSelectedKeys] = useState<Set<string>>(new Set());
  const [prompt, setPrompt] = useState<Prompt>(null);

  const reload = async () => {
    if (serial) setItems(await getRecycleBinItems(serial));
  };

  const open = async () => {
    if (!serial) return;
    const [list, days] = await Promise.all([
      getRecycleBinItems(serial),
      getRecycleBinRetentionDays().catch(() => 30),
    ]);
    setItems(list);
    setRetentionDays(days);
    setOpened(true);
    void appAnalytics.trackRecycleBinOpened();
  };

  const writeInto = async (item: RecycleBinItem, target: number) => {
    try {
      await controller.restore(item, target);
      await reload();
      notifications.show({
        color: 'green',
        title: 'Sample Restored',
        message: restoredText(item, target),
        autoClose: 3000,
      });
    } catch (error) {
      controller.setError(errorText(error, 'Restore failed'));
    }
  };

  const restore = async (item: RecycleBinItem) => {
    void appAnalytics.trackRecycleBinRestored({ fileCount: 1 });
    let target = item.slot;
    if (controller.isRomSlot(item.slot)) {
      const free = findFreeUserSlot(product, slotMap);
      if (free === null) {
        notifications.show({
          color: 'orange',
          title: 'Cannot Restore',
          message: `Slot ${item.slot} is factory ROM on this device and no empty user slot is available.  The sample stays in the recycle bin.`,
          autoClose: 6000,
        });
        return;
      }
      notifications.show({
        color: 'blue',
        title: 'Restoring to User Area',
        message: `Slot ${item.slot} is factory ROM on this device; restoring "${item.name}" to slot ${free} instead.`,
        autoClose: 5000,
      });
      target = free;
    }
    const occupant = slotMap.get(target);
    if (occupant) {
      setPrompt({
        kind: 'occupied',
        item,
        slot: target,
        free: findFreeSlotInCategory(product, slotMap, target),
        current: slotDisplayName(occupant, `slot ${target}`),
      });
      return;
    }
    await writeInto(item, target);
  };

  const bulkRestore = async () => {
    const chosen = items.filter((i) => selectedKeys.has(i.key));
    sessionLog('info', `[FileManager] Recycle bin bulk restore: ${chosen.length} item(s)`);
    const result = await restoreSelection(
      chosen,
      {
        isRomSlot: (slot) => controller.isRomSlot(slot),
        freeUserSlot: (taken) => findFreeUserSlot(product, slotMap, taken),
        restore: (item, target) => controller.restore(item, target),
      },
      (line) => sessionLog('error', `[FileManager] ${line}`),
    );
    setSelectedKeys(new Set());
    await reload();
    if (result.restored > 0)
      void appAnalytics.trackRecycleBinRestored({ fileCount: result.restored });
    const report = bulkRestoreReport(result);
    if (!report) return;
    if (report.color === 'red') controller.setError(report.message);
    else
      notifications.show({
        ...report,
        autoClose: report.color === 'green' ? undefined : false,
      });
  };

  const download = async (item: RecycleBinItem) => {
    try {
      const wav = createWavFile(item.data, item.metadata);
      const name = `${safeFileBaseName(item.name, `slot-${item.slot}`)}.wav`;
      const result = await shareFile(wav, name, [{ name: 'WAV Audio', extensions: ['wav'] }]);
      if (result !== 'cancelled')
        notifications.show({
          color: 'green',
          title: 'Downloaded',
          message: `"${item.name}" saved to disk.`,
          autoClose: 3000,
        });
    } catch (error) {
      notifications.show({
        color: 'red',
        title: 'Download Failed',
        message: errorText(error, 'Failed to download sample'),
      });
    }
  };

  const permanentDelete = async (key: string) => {
    await removeFromRecycleBin(key);
    await controller.refreshRecycleBinCount();
    setSelectedKeys((s) => new Set([...s].filter((k) => k !== key)));
    await reload();
  };

  const confirmEmpty = async () => {
    if (!serial) return;
    const count = items.length;
    setPrompt(null);
    await emptyRecycleBin(serial);
    sessionLog('info', `[FileManager] Recycle bin emptied: count=${count}`);
    setItems([]);
    setSelectedKeys(new Set());
    setOpened(false);
    await controller.refreshRecycleBinCount();
    void appAnalytics.trackRecycleBinEmptied();
  };

  const modalProps: RecycleBinModalProps = {
    opened: opened && prompt === null,
    onClose: () => {
      setOpened(false);
      setSelectedKeys(new Set());
    },
    items,
    retentionDays,
    selectedKeys,
    onSelectedKeysChange: setSelectedKeys,
    onRestore: (item) => void restore(item),
    onBulkRestore: () => void bulkRestore(),
    onDownload: (item) => void download(item),
    onPermanentDelete: (key) => void permanentDelete(key),
    onEmpty: () => setPrompt({ kind: 'empty', count: items.length }),
  };

  let occupiedPrompt: ReactNode = null;
  if (prompt?.kind === 'occupied') {
    const { item, slot, free, current } = prompt;
    occupiedPrompt = (
      <Modal opened onClose={() => setPrompt(null)} title="Slot Already Occupied">
        <Stack>
          <Text>
            Slot {slot} already contains “{current}”.
          </Text>
          <Group justify="flex-end">
            <Button variant="default" onClick={() => setPrompt(null)}>
              Cancel
            </Button>
            {free !== null && (
              <Button onClick={() => (setPrompt(null), void writeInto(item, free))}>
                Restore to Slot {free}
              </Button>
            )}
            <Button color="red" onClick={() => (setPrompt(null), void writeInto(item, slot))}>
              Overwrite
            </Button>
          </Group>
        </Stack>
      </Modal>
    );
  } else if (prompt?.kind === 'empty') {
    occupiedPrompt = (
      <Modal opened onClose={() => setPrompt(null)} title="Empty Recycle Bin">
        <Stack>
          <Text>Permanently delete all {prompt.count} items? This cannot be undone.</Text>
          <Group justify="flex-end">
            <Button variant="default" onClick={() => setPrompt(null)}>
              Cancel
            </Button>
            <Button color="red" onClick={() => void confirmEmpty()}>
              Empty
            </Button>
          </Group>
        </Stack>
      </Modal>
    );
  }

  return { open, modalProps, occupiedPrompt };
}
