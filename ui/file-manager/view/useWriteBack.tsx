// Takes up a write-back batch from the batch processor once the page can write: refuses while
// another device is connected (and tries again when the connection changes), otherwise asks
// for confirmation and then runs it.
import { Button, Group, Modal, Stack, Text } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { useCallback, useEffect, useRef, useState } from 'react';
import type { SlotWork } from '../operations/SlotWork';
import { usePendingUpload, type PendingBatchUpload } from '../pending/PendingUploadProvider';
import { writeBackConfirmation, type WriteBackConfirmation } from './writeBackTexts';

const DIFFERENT_DEVICE_ID = 'file-manager-write-back-different-device';

export function useWriteBack(options: {
  work: SlotWork;
  serial: string | null;
  /** Connected, the sounds folder known, and no list load or sync running. */
  ready: boolean;
}) {
  const { work, serial, ready } = options;
  const pending = usePendingUpload();
  const batch = pending.pendingBatchUpload?.writeBack ? pending.pendingBatchUpload : null;
  const [ask, setAsk] = useState<{ batch: PendingBatchUpload; text: WriteBackConfirmation } | null>(
    null,
  );
  const takenUp = useRef<PendingBatchUpload | null>(null);
  const { clearPendingBatchUpload } = pending;

  /** True when the batch was taken up (its confirmation opened). */
  const handleWriteBack = useCallback((): boolean => {
    if (!batch || !serial) return false;
    if (batch.samples.some((s) => s.originDeviceSerial && s.originDeviceSerial !== serial)) {
      notifications.hide(DIFFERENT_DEVICE_ID);
      notifications.show({
        id: DIFFERENT_DEVICE_ID,
        color: 'red',
        title: 'Different device connected',
        autoClose: false,
        withCloseButton: false,
        message: (
          <Stack gap="xs">
            <Text size="sm">
              These samples were loaded from a different device. Reconnect the original device and
              the write-back will resume by itself.
            </Text>
            <Button
              size="compact-sm"
              color="red"
              variant="light"
              onClick={() => {
                clearPendingBatchUpload();
                notifications.hide(DIFFERENT_DEVICE_ID);
              }}
            >
              Discard write-back batch
            </Button>
          </Stack>
        ),
      });
      return false;
    }
    notifications.hide(DIFFERENT_DEVICE_ID);
    setAsk({ batch, text: writeBackConfirmation(batch) });
    return true;
  }, [batch, serial, clearPendingBatchUpload]);

  useEffect(() => {
    if (!batch || !ready || takenUp.current === batch) return;
    if (handleWriteBack()) takenUp.current = batch;
  }, [batch, ready, handleWriteBack]);

  const cancel = () => {
    setAsk(null);
    clearPendingBatchUpload();
  };
  const confirm = () => {
    if (!ask) return;
    setAsk(null);
    clearPendingBatchUpload();
    void work.writeBack(ask.batch);
  };

  const modal = (
    <Modal
      opened={ask !== null}
      onClose={() => undefined}
      closeOnEscape={false}
      closeOnClickOutside={false}
      withCloseButton={false}
      title={ask?.text.title}
    >
      {ask && (
        <Stack>
          {ask.text.lines.map((line) => (
            <Text key={line} size="sm">
              {line}
            </Text>
          ))}
          {ask.text.warning && (
            <Text size="sm" c="orange.8">
              {ask.text.warning}
            </Text>
          )}
          <Group justify="flex-end">
            <Button variant="default" onClick={cancel}>
              Cancel
            </Button>
            <Button color={ask.text.overwrite ? 'orange' : undefined} onClick={confirm}>
              {ask.text.confirm}
            </Button>
          </Group>
        </Stack>
      )}
    </Modal>
  );

  return { handleWriteBack, modal, waiting: batch !== null };
}
