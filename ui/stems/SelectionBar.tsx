// The bar under a saved result's stems: sending the ticked stems to the batch processor (when
// one is registered) and exporting the whole library pack as a ZIP file.
import { Button, Group, Stack, Text } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { useState } from 'react';
import { exportPackZip, getPackEntry } from '../library';
import { sendSelectionToBatch, type BatchReceiver } from './batchHandOff';
import { errorMessageOf } from './naming';
import type { StemsResult } from './types';

export interface SelectionBarProps {
  result: StemsResult & { packId: string };
  selected: ReadonlySet<string>;
  instrumentalSelected: boolean;
  receiver: BatchReceiver | undefined;
  /** Another long action (the instrumental) is running. */
  busy: boolean;
  readStem(key: string): Promise<Uint8Array>;
  /** Stops play-all and drops decoded audio before memory-hungry work. */
  releaseAudio(): void;
  track(action: string, stem: string): void;
  onSent(): void;
}

export function SelectionBar({
  result,
  selected,
  instrumentalSelected,
  receiver,
  busy,
  readStem,
  releaseAudio,
  track,
  onSent,
}: SelectionBarProps) {
  const [sending, setSending] = useState(false);
  const [exporting, setExporting] = useState(false);
  const count = selected.size + (instrumentalSelected ? 1 : 0);
  const working = busy || sending || exporting;

  const sendSelected = async () => {
    if (!receiver || count === 0 || working) return;
    releaseAudio();
    setSending(true);
    try {
      const sent = await sendSelectionToBatch(result, selected, instrumentalSelected, {
        readStem,
        readEntry: getPackEntry,
        receiver,
      });
      if (sent > 0) {
        track('batch_selected', 'multi');
        onSent();
      }
    } catch (error) {
      notifications.show({
        color: 'red',
        title: 'Could Not Send Stems',
        message: errorMessageOf(error) || 'One of the stems could not be read.',
      });
    } finally {
      setSending(false);
    }
  };

  const exportPack = async () => {
    if (working) return;
    releaseAudio();
    setExporting(true);
    try {
      const exported = await exportPackZip(result.packId);
      if (!exported) {
        notifications.show({
          color: 'red',
          title: 'Export Failed',
          message: 'The pack could not be found.',
        });
      } else if (exported.outcome !== 'cancelled') {
        const n = exported.sampleCount;
        notifications.show({
          color: 'green',
          title: 'Pack Exported',
          message: `${exported.filename}  ·  ${n} ${n === 1 ? 'sample' : 'samples'}`,
        });
        track('export_zip', 'all');
      }
    } catch (error) {
      notifications.show({
        color: 'red',
        title: 'Export Failed',
        message: errorMessageOf(error) || 'Could not export the pack.',
      });
    } finally {
      setExporting(false);
    }
  };

  return (
    <Stack gap={4}>
      <Group>
        {receiver && (
          <>
            <Text size="sm" aria-live="polite">
              {count > 0 ? `${count} selected` : 'Tick stems above to send several at once'}
            </Text>
            <Button
              variant="default"
              onClick={() => void sendSelected()}
              loading={sending}
              disabled={count === 0 || (working && !sending)}
            >
              Send Selected to Batch Processor
            </Button>
          </>
        )}
        <Button
          variant="default"
          onClick={() => void exportPack()}
          loading={exporting}
          disabled={working && !exporting}
        >
          Export Pack as ZIP
        </Button>
      </Group>
      {receiver && (
        <Text size="xs" c="dimmed">
          Export saves the whole pack, including any stems you did not tick.
        </Text>
      )}
    </Stack>
  );
}
