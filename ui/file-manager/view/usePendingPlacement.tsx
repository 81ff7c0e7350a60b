// Putting a sample or batch handed over by another tool into slots: the banner, the click on a
// slot that places it, the overwrite questions, and Escape to dismiss.
import { Alert, Button, Group, Modal, Stack, Text } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { registerBlockingModal, unregisterBlockingModal, useLatest } from '../../core';
import { deviceFamilyName } from '../../device';
import { slotDisplayName, slotRangeForModel, type SlotMap } from '../model/slotModel';
import type { SlotWork } from '../operations/SlotWork';
import { batchSlots } from '../pending/pendingPlacement';
import { usePendingUpload } from '../pending/PendingUploadProvider';
import { PendingCursorLabel } from './PendingCursorLabel';
import { pendingBannerHelp } from './fileManagerHelp';
import { Hover } from './PageOptions';

interface Ask {
  title: string;
  lines: string[];
  warning?: string;
  confirm: string;
  run: () => void;
}

export const PENDING_UPLOAD_BLOCKER = 'file-manager-pending-upload';

const projectList = (ids: readonly string[]) => ids.map((id) => `P${id}`).join(', ');

export function usePendingPlacement(options: {
  work: SlotWork;
  slotMap: SlotMap;
  product: string | null;
  protectUsed: boolean;
  enabled: boolean;
  /** The slot list is shown, so a row can be scrolled to. */
  listReady: boolean;
  /** A sample from an origin slot has arrived: show that slot's row. */
  onOriginArrived?: (slot: number) => void;
}) {
  const { work, slotMap, protectUsed, enabled } = options;
  const pending = usePendingUpload();
  const [ask, setAsk] = useState<Ask | null>(null);
  const family = deviceFamilyName(options.product);
  const single = pending.pendingUpload;
  const batch = pending.pendingBatchUpload?.writeBack ? null : pending.pendingBatchUpload;
  const name = (slot: number) => slotDisplayName(slotMap.get(slot), `Slot ${slot}`);
  const anyWaiting = pending.pendingUpload !== null || pending.pendingBatchUpload !== null;
  const arrived = useLatest(options.onOriginArrived);
  const originSlot = single?.originSlot ?? null;

  // the guided tour waits while a handed-over sample or batch waits for its slot
  useEffect(() => {
    if (!anyWaiting) return;
    registerBlockingModal(PENDING_UPLOAD_BLOCKER);
    return () => unregisterBlockingModal(PENDING_UPLOAD_BLOCKER);
  }, [anyWaiting]);

  // once per handed-over sample, as soon as the list shows: bring its origin row into view
  const revealed = useRef<object | null>(null);
  useEffect(() => {
    if (!single || single.originSlot == null || !options.listReady) return;
    if (revealed.current === single) return;
    revealed.current = single;
    arrived.current?.(single.originSlot);
  }, [single, arrived, options.listReady]);

  useEffect(() => {
    if (!single && !batch) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || ask) return;
      pending.clearPendingUpload();
      if (batch) pending.clearPendingBatchUpload();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [single, batch, ask, pending]);

  // Asked before the sample leaves the holder, so a click that cannot place it keeps it waiting.
  const notReady = (): boolean => {
    const blocker = work.placementBlocker();
    if (blocker)
      notifications.show({ color: 'orange', title: 'Not Uploaded Yet', message: blocker });
    return blocker !== null;
  };

  const placeSingle = (slot: number) => {
    if (!single) return;
    const row = slotMap.get(slot);
    if (row && protectUsed && row.usedInProjects.length > 0) {
      notifications.show({
        color: 'orange',
        title: 'Sample Protected',
        message: `Slot ${slot} ("${name(slot)}") is used in ${projectList(row.usedInProjects)} and is protected. Disable "Protect samples used in projects" to overwrite.`,
        autoClose: 5000,
      });
      return;
    }
    const go = () => {
      if (notReady()) return;
      // taken out of the holder first, so a second click cannot place it twice
      pending.clearPendingUpload();
      void work.placePending(single, slot);
    };
    if (!row) go();
    else
      setAsk({
        title: 'Overwrite Sample?',
        lines: [
          `Slot ${slot} already contains "${name(slot)}".`,
          `Do you want to replace it with "${single.sampleName}"?`,
        ],
        warning: 'The current sound is kept in the recycle bin first.',
        confirm: 'Overwrite',
        run: go,
      });
  };

  const placeBatch = (start: number) => {
    if (!batch) return;
    const count = batch.samples.length;
    const range = slotRangeForModel(options.product);
    const plan = batchSlots(
      start,
      count,
      (s) => (protectUsed ? (slotMap.get(s)?.usedInProjects.length ?? 0) > 0 : false),
      range,
    );
    if (plan.skipped.length > 0)
      notifications.show({
        color: 'blue',
        title: 'Skipping Protected Slots',
        message: `Slots ${plan.skipped.join(', ')} are used in projects and will be skipped.`,
        autoClose: 5000,
      });
    const go = () => {
      if (notReady()) return;
      pending.clearPendingBatchUpload();
      void work.placeBatch(batch.samples, plan.slots);
    };
    const occupied = plan.slots.filter((s) => slotMap.has(s));
    if (occupied.length === 0 && plan.leftOver === 0) {
      go();
      return;
    }
    const last = plan.slots[plan.slots.length - 1] ?? start;
    setAsk({
      title: `Upload ${count} Samples`,
      lines: [
        `Upload ${count} samples to slots ${start}–${last}${plan.skipped.length > 0 ? ` (skipping ${plan.skipped.length} protected)` : ''}.`,
        ...(plan.leftOver > 0
          ? [
              `${plan.leftOver} ${plan.leftOver === 1 ? 'sample does' : 'samples do'} not fit before slot ${range.last} and will not be uploaded.`,
            ]
          : []),
        ...occupied.map((s) => `• Slot ${s}: "${slotMap.get(s) ? name(s) : 'unknown'}"`),
      ],
      warning:
        occupied.length > 0
          ? `${occupied.length} existing ${occupied.length === 1 ? 'sample' : 'samples'} will be overwritten (kept in the recycle bin first).`
          : undefined,
      confirm: occupied.length > 0 ? 'Overwrite & Upload' : 'Upload',
      run: go,
    });
  };

  /** A row click while something waits: place it; true when the click was used for that. */
  const onRowClick = (slot: number): boolean => {
    if (!enabled) return false;
    if (single) {
      placeSingle(slot);
      return true;
    }
    if (batch) {
      placeBatch(slot);
      return true;
    }
    return pending.pendingBatchUpload !== null; // a write-back batch ignores clicks
  };

  const banner: ReactNode = single ? (
    <Hover entry={pendingBannerHelp(family, single.sampleName)}>
      <Alert
        color="orange"
        title="Ready to Upload Sample"
        withCloseButton
        closeButtonLabel="Discard the pending sample"
        onClose={pending.clearPendingUpload}
        data-testid="pending-upload-banner"
      >
        <Group justify="space-between">
          <Text size="sm">
            Click on any slot to upload "{single.sampleName}" to your {family}.
          </Text>
          {single.originSlot != null && enabled && (
            <Button
              size="xs"
              color="orange"
              onClick={() => placeSingle(single.originSlot as number)}
            >
              Replace Original (Slot {single.originSlot})
            </Button>
          )}
        </Group>
      </Alert>
    </Hover>
  ) : batch ? (
    <Alert
      color="orange"
      title="Ready to Upload Samples"
      withCloseButton
      closeButtonLabel="Discard the pending samples"
      onClose={pending.clearPendingBatchUpload}
    >
      {batch.samples.length} samples — click start slot.
    </Alert>
  ) : null;

  const modal = (
    <Modal
      opened={ask !== null}
      onClose={() => setAsk(null)}
      closeOnClickOutside={false}
      title={ask?.title}
    >
      {ask && (
        <Stack>
          {ask.lines.map((line) => (
            <Text key={line} size="sm">
              {line}
            </Text>
          ))}
          {ask.warning && (
            <Text size="sm" c="orange.8">
              {ask.warning}
            </Text>
          )}
          <Group justify="flex-end">
            <Button variant="default" onClick={() => setAsk(null)}>
              Cancel
            </Button>
            <Button
              color="orange"
              onClick={() => {
                setAsk(null);
                ask.run();
              }}
            >
              {ask.confirm}
            </Button>
          </Group>
        </Stack>
      )}
    </Modal>
  );

  const labelText = single
    ? single.sampleName
    : batch
      ? `${batch.samples.length} samples — click start slot`
      : null;
  const cursorLabel = labelText && enabled && !ask ? <PendingCursorLabel text={labelText} /> : null;

  return {
    banner,
    modal,
    cursorLabel,
    onRowClick,
    originSlot,
    waiting: single !== null || batch !== null,
  };
}
