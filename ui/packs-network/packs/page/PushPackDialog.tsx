// "Push pack to device": start slot and overwrite choice, then one upload per sample with
// progress. A running push cannot be cancelled, so the dialog cannot be closed meanwhile. A push
// that left samples out keeps the dialog open, says which and why, and offers free slots; one
// refused or stopped says why in the dialog too, where the user pressed Push.
import { errorText, WarningAlert } from '../../../core';
import { Alert, Button, Checkbox, Group, Modal, Stack, Text, TextInput } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { useState } from 'react';
import { deviceFamilyName, useDeviceConnection, useDeviceJob } from '../../../device';
import { packLog, type SamplePack } from '../../../library';
import type { PackMutationGuard } from './packMutationGuard';
import {
  startSlotError,
  startSlotRange,
  parseStartSlot,
  pushLogText,
  pushOutcome,
  pushPackToDevice,
  type PushOutcome,
  type PushOptions,
} from './pushPack';

/** The push's name in the device job bar. */
const PUSH_JOB = 'the pack push';

export function PushPackDialog(props: {
  pack: SamplePack;
  opened: boolean;
  onClose(): void;
  guard: PackMutationGuard;
}) {
  const device = useDeviceConnection();
  const [startSlot, setStartSlot] = useState('1');
  const [overwrite, setOverwrite] = useState(false);
  const [pushing, setPushing] = useState(false);
  /** How the last push ended, while it left samples out. */
  const [ended, setEnded] = useState<PushOutcome | null>(null);
  /** Why the last push was refused or stopped. */
  const [failed, setFailed] = useState<string | null>(null);
  // the line the job bar shows, from the same state: the two never tell different counts
  const { job } = useDeviceJob();
  const progress = pushing && job?.name === PUSH_JOB ? (job.progress?.message ?? null) : null;
  const family = deviceFamilyName(device.state.currentDevice?.product);
  const connected = device.state.isConnected && !device.state.isMockMode;

  /** Pushes the pack from the start slot, or only `targets` (the free slots offered). */
  const push = async (targets?: PushOptions['targets']) => {
    if (!props.guard.tryStart('push')) return;
    setFailed(null);
    try {
      const model = device.state.currentDevice?.product;
      const slot = targets ? (targets[0]?.slot ?? 1) : parseStartSlot(startSlot, model);
      if (slot === null) throw new Error(startSlotError(model));
      if (device.state.isMockMode) {
        throw new Error('Pushing to device is unavailable in mock device mode');
      }
      if (!device.state.isConnected) throw new Error('Connect an EP device first');
      setPushing(true);
      setEnded(null);
      // the push holds the device for its whole run: nothing else writes between its slots
      const result = await device.runDeviceJob(PUSH_JOB, ({ job, ops }) =>
        pushPackToDevice(
          props.pack,
          {
            startSlot: slot,
            overwrite,
            deviceModel: device.state.currentDevice?.product ?? '',
            ...(targets ? { targets } : {}),
          },
          { listFiles: (node) => ops.listFiles(node), writeSound: ops.writeSound },
          (current, total) =>
            job.report({
              message:
                current === 0
                  ? 'Reading the slots on the device...'
                  : `Pushing sample ${current} of ${total}...`,
              done: current,
              total,
            }),
        ),
      );
      packLog('info', pushLogText(result));
      const outcome = pushOutcome(result);
      if (outcome.color === 'green') {
        props.onClose();
        notifications.show({
          color: 'green',
          title: outcome.title,
          message: outcome.message,
          autoClose: 6000,
        });
      } else setEnded(outcome);
    } catch (error) {
      const message = errorText(error, 'Push failed');
      setFailed(message);
      packLog('error', `Push failed: ${message}`);
    } finally {
      setPushing(false);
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
          label={`Start slot (${startSlotRange(device.state.currentDevice?.product)})`}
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
        {ended && !pushing && <PushEnded ended={ended} connected={connected} onPush={push} />}
        {failed && !pushing && (
          <Alert color="red" title="Push Failed" role="alert">
            <Text size="sm">{failed}</Text>
          </Alert>
        )}
        {progress && (
          <Text size="sm" aria-live="polite" data-testid="push-progress">
            {progress}
          </Text>
        )}
        <Group justify="flex-end">
          <Button variant="default" onClick={props.onClose} disabled={pushing}>
            {ended || failed ? 'Close' : 'Cancel'}
          </Button>
          <Button onClick={() => void push()} disabled={!connected} loading={pushing}>
            Push
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

/** How a push that left samples out ended: what was written, why the rest was not, the offer. */
function PushEnded(props: {
  ended: PushOutcome;
  connected: boolean;
  onPush: (targets: PushOptions['targets']) => Promise<void>;
}) {
  const { ended } = props;
  const body = (
    <Stack gap="xs">
      <Text size="sm">{ended.message}</Text>
      {ended.offer && (
        <>
          <Text size="sm">{ended.offer.text}</Text>
          <Group>
            <Button
              size="xs"
              disabled={!props.connected}
              onClick={() => void props.onPush(ended.offer?.targets)}
            >
              {ended.offer.label}
            </Button>
          </Group>
        </>
      )}
    </Stack>
  );
  // some written: a warning in the program's warning colours; none written: red
  return ended.color === 'yellow' ? (
    <WarningAlert title={ended.title}>{body}</WarningAlert>
  ) : (
    <Alert color="red" title={ended.title}>
      {body}
    </Alert>
  );
}
