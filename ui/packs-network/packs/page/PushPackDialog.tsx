// "Push pack to device": start slot and overwrite choice, then one upload per sample with
// progress. A running push cannot be cancelled, so the dialog cannot be closed meanwhile.
import { Button, Checkbox, Group, Modal, Stack, Text, TextInput } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { useState } from 'react';
import { deviceFamilyName, useDeviceConnection } from '../../../device';
import { errorMessage, packLog, type SamplePack } from '../../../library';
import type { PackMutationGuard } from './packMutationGuard';
import {
  START_SLOT_ERROR,
  parseStartSlot,
  pushLogText,
  pushPackToDevice,
  pushSummaryText,
} from './pushPack';

export function PushPackDialog(props: {
  pack: SamplePack;
  opened: boolean;
  onClose(): void;
  guard: PackMutationGuard;
  showError(text: string): void;
}) {
  const device = useDeviceConnection();
  const [startSlot, setStartSlot] = useState('1');
  const [overwrite, setOverwrite] = useState(false);
  const [pushing, setPushing] = useState(false);
  const [progress, setProgress] = useState<{ current: number; total: number } | null>(null);
  const family = deviceFamilyName(device.state.currentDevice?.product);
  const connected = device.state.isConnected && !device.state.isMockMode;

  const push = async () => {
    if (!props.guard.tryStart('push')) return;
    try {
      const slot = parseStartSlot(startSlot);
      if (slot === null) throw new Error(START_SLOT_ERROR);
      if (device.state.isMockMode) {
        throw new Error('Pushing to device is unavailable in mock device mode');
      }
      if (!device.state.isConnected) throw new Error('Connect an EP device first');
      setPushing(true);
      // the push holds the device for its whole run: nothing else writes between its slots
      const result = await device.runDeviceJob('the pack push', ({ job, ops }) =>
        pushPackToDevice(
          props.pack,
          {
            startSlot: slot,
            overwrite,
            deviceModel: device.state.currentDevice?.product ?? '',
          },
          { listFiles: (node) => ops.listFiles(node), uploadRawFile: ops.uploadRawFile },
          (current, total) => {
            setProgress({ current, total });
            job.report({
              message: `Pushing sample ${current} of ${total}...`,
              done: current,
              total,
            });
          },
        ),
      );
      props.onClose();
      packLog('info', pushLogText(result));
      notifications.show({
        color: 'green',
        title: 'Pack pushed',
        message: pushSummaryText(result),
        autoClose: 6000,
      });
    } catch (error) {
      const message = errorMessage(error) || 'Push failed';
      props.showError(message);
      packLog('error', `Push failed: ${message}`);
    } finally {
      setPushing(false);
      setProgress(null);
      props.guard.end();
    }
  };

  return (
    <Modal
      opened={props.opened}
      onClose={props.onClose}
      title="Push pack to device"
      closeOnClickOutside={!pushing}
      closeOnEscape={!pushing}
      withCloseButton={!pushing}
    >
      <Stack>
        <Text size="sm">
          Target: {family}. Samples will be written sequentially starting at the chosen slot.
        </Text>
        <TextInput
          label="Start slot (1–999)"
          inputMode="numeric"
          value={startSlot}
          disabled={pushing}
          onChange={(e) => setStartSlot(e.currentTarget.value.replace(/\D/g, ''))}
        />
        <Checkbox
          label="Overwrite occupied slots"
          description="If off, occupied slots are skipped and reported in the summary."
          checked={overwrite}
          disabled={pushing}
          onChange={(e) => setOverwrite(e.currentTarget.checked)}
        />
        {pushing && progress && (
          <Text size="sm" aria-live="polite">
            Uploading {progress.current} of {progress.total}...
          </Text>
        )}
        <Group justify="flex-end">
          <Button variant="default" onClick={props.onClose} disabled={pushing}>
            Cancel
          </Button>
          <Button onClick={() => void push()} disabled={!connected} loading={pushing}>
            Push
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
