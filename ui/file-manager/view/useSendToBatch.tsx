// Sends the selected slots to the batch processor (when one is registered) with a loading
// notification that turns into the outcome, then opens the batch processor.
import { notifications } from '@mantine/notifications';
import { useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { batchIntake, batchProcessorRoute, errorText } from '../../core';
import type { SampleMetadata } from '../../device';
import type { SlotMap } from '../model/slotModel';
import { prepareBatchFiles } from '../operations/sendToBatch';

const NOTICE_ID = 'file-manager-send-to-batch';
const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

export function useSendToBatch(options: {
  slotMap: SlotMap;
  isConnected: boolean;
  currentDevice: { serial: string | null; product: string | null };
  selectedSlots: ReadonlySet<number>;
  downloadFile: (nodeId: number) => Promise<Uint8Array>;
  getFileMetadata: (nodeId: number) => Promise<SampleMetadata | null>;
}) {
  const navigate = useNavigate();
  const [isSending, setSending] = useState(false);
  const running = useRef(false);
  const receiver = batchIntake.offered();

  const sendSelectedToBatch = async (slots?: readonly number[]) => {
    const { slotMap, currentDevice } = options;
    const chosen = [...(slots ?? options.selectedSlots)].filter((s) => slotMap.has(s));
    if (running.current || !receiver || chosen.length === 0) return;
    if (!options.isConnected || !currentDevice.serial) return;
    running.current = true;
    setSending(true);
    const n = chosen.length;
    notifications.show({
      id: NOTICE_ID,
      loading: true,
      autoClose: false,
      withCloseButton: false,
      title: 'Loading samples',
      message: `Preparing ${n} ${plural(n, 'sample', 'samples')} for the Batch Processor...`,
    });
    try {
      const batch = await prepareBatchFiles(chosen, {
        slotMap,
        serial: currentDevice.serial,
        product: currentDevice.product,
        downloadFile: options.downloadFile,
        getFileMetadata: options.getFileMetadata,
      });
      const loaded = batch.files.length;
      const notWhole = batch.notWhole.join(' ');
      if (loaded === 0) {
        notifications.update({
          id: NOTICE_ID,
          loading: false,
          color: 'red',
          title: 'Nothing loaded',
          message: notWhole || 'Could not read the selected samples from the device.',
          autoClose: 4000,
          withCloseButton: true,
        });
        return;
      }
      receiver(batch.files, batch.origins);
      const unreadable = batch.unreadable.length;
      if (unreadable > 0)
        notifications.show({
          color: 'yellow',
          title: "Couldn't Read Slot Settings",
          message: `I couldn't read the settings of ${plural(unreadable, 'slot', 'slots')} ${batch.unreadable.join(', ')}. Writing back over ${plural(unreadable, 'it', 'them')} will try once more and skip the slot if that fails too.`,
          autoClose: 8000,
        });
      if (notWhole)
        notifications.show({
          color: 'red',
          title: 'Sounds left out',
          message: notWhole,
          autoClose: false,
        });
      const skipped = batch.skipped.length;
      notifications.update({
        id: NOTICE_ID,
        loading: false,
        color: 'green',
        title: 'Sent to Batch Processor',
        message:
          `${loaded} ${plural(loaded, 'sample', 'samples')} loaded.` +
          (skipped > 0 ? ` ${skipped} skipped (no readable audio).` : ''),
        autoClose: 3000,
        withCloseButton: true,
      });
      const to = batchProcessorRoute.to();
      if (to) void navigate(to);
    } catch (error) {
      notifications.update({
        id: NOTICE_ID,
        loading: false,
        color: 'red',
        title: 'Could not load samples',
        message: errorText(error, 'Unexpected error preparing the batch.'),
        autoClose: 5000,
        withCloseButton: true,
      });
    } finally {
      running.current = false;
      setSending(false);
    }
  };

  return { isSending, sendSelectedToBatch, available: receiver !== undefined };
}
