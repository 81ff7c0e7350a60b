// Sounds going onto the device from outside: files dropped on a row or picked for a slot (the
// upload queue with its cancel, and at the drop what it left out or why it sent none), samples
// handed over by other tools waiting for a slot, and write-back batches from the batch processor.
import { Alert, Button, Group, Stack, Text } from '@mantine/core';
import { useRef, useState, type Dispatch, type SetStateAction } from 'react';
import type { LeftOutFile } from '../../audio';
import { FilesNotAddedNotice } from '../../core';
import type { FileManagerController } from '../loader/FileManagerController';
import { slotRangeForModel, type SlotMap } from '../model/slotModel';
import type { FilesLeftOut, SlotWork, UploadItem } from '../operations/SlotWork';
import {
  collectDroppedFiles,
  isAcceptedAudioFile,
  planFileDrop,
  UNSUPPORTED_UPLOAD_TEXT,
  UPLOAD_ACCEPT,
} from '../transfer/droppedFiles';
import { usePendingPlacement } from './usePendingPlacement';
import { useWriteBack } from './useWriteBack';

export interface SlotUploadsOptions {
  controller: FileManagerController;
  work: SlotWork;
  serial: string | null;
  product: string | null;
  slotMap: SlotMap;
  /** The demo device: nothing is written. */
  readOnly: boolean;
  selected: ReadonlySet<number>;
  setSelected: Dispatch<SetStateAction<Set<number>>>;
  protectUsed: boolean;
  /** The device's sounds folder is known, so files can be written into it. */
  soundsFolderKnown: boolean;
  /** The slot list is shown. */
  listReady: boolean;
  /** The list is read and settled: no load or sync runs. */
  listSettled: boolean;
  /** A download, restore or slot operation runs. */
  busy: boolean;
  /** An upload runs. */
  uploading: boolean;
  /** A handed-over sample from an origin slot arrived: show that slot's row. */
  onOriginArrived: (slot: number) => void;
  /** The files the last drop did not send, at the slot it was dropped on. */
  leftOut: FilesLeftOut | null;
  /** The slots whose rows the table shows, in order. */
  shownRows: readonly number[];
}

const LEFT_OUT_ADVICE =
  'Check that these files play in another program, or save them again as WAV or AIFF, then drop them on a slot again.';

export function useSlotUploads(options: SlotUploadsOptions) {
  const { controller, work, readOnly, selected, setSelected, busy, uploading } = options;
  const [uploadTarget, setUploadTarget] = useState<number | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);

  /** Queues files for their slots; the queue runs one file at a time. */
  const addToUploadQueue = (items: UploadItem[]) => work.enqueue(items);

  const handleFileDrop = async (transfer: DataTransfer, slot: number) => {
    if (readOnly) return;
    const leftOut: LeftOutFile[] = [];
    const files = await collectDroppedFiles(transfer, leftOut);
    // named at the slot the files were dropped on, with those the queue cannot read
    work.showLeftOut(slot, leftOut);
    const range = slotRangeForModel(options.product);
    const plan = planFileDrop(files, slot, options.soundsFolderKnown, range);
    if ('error' in plan) {
      controller.setError(plan.error);
      return;
    }
    controller.putPlaceholders(plan.items.map((i) => i.targetSlot));
    addToUploadQueue(plan.items);
  };

  /** Opens the file picker for a sound to upload into the slot. */
  const handleFileSelect = (slot: number) => {
    setUploadTarget(slot);
    fileInput.current?.click();
  };

  /** The picked file goes to the chosen slot, else to the first selected one. */
  const handleFileInputChange = (file: File | undefined) => {
    const slot = uploadTarget ?? [...selected][0];
    setUploadTarget(null);
    if (!file || slot == null) return;
    if (!isAcceptedAudioFile(file.name)) {
      controller.setError(`${UNSUPPORTED_UPLOAD_TEXT} ("${file.name}" is not one of them).`);
      return;
    }
    if (!options.soundsFolderKnown) {
      controller.setError('Sounds folder not discovered. Please reload files first.');
      return;
    }
    setSelected(new Set());
    work.showLeftOut(slot, []);
    addToUploadQueue([{ file, targetSlot: slot }]);
  };

  const placement = usePendingPlacement({
    work,
    slotMap: options.slotMap,
    product: options.product,
    protectUsed: options.protectUsed,
    enabled: !readOnly && !busy && !uploading,
    listReady: options.listReady,
    onOriginArrived: options.onOriginArrived,
  });

  const writeBack = useWriteBack({
    work,
    serial: options.serial,
    ready:
      options.serial !== null &&
      options.soundsFolderKnown &&
      options.listSettled &&
      !busy &&
      !uploading,
  });

  const { leftOut } = options;
  const hasNotice = !!leftOut && (leftOut.files.length > 0 || !!leftOut.refused);
  const leftOutShown = hasNotice && options.shownRows.includes(leftOut.slot);
  const dismiss = () => leftOut && work.showLeftOut(leftOut.slot, []);
  const leftOutNotice = hasNotice && (
    <Stack gap="xs">
      {leftOut.refused && (
        <Alert color="red" title="Files Not Sent">
          <Stack gap="xs">
            <Text size="sm">{leftOut.refused}</Text>
            <Group>
              <Button size="xs" variant="default" onClick={dismiss}>
                Dismiss
              </Button>
            </Group>
          </Stack>
        </Alert>
      )}
      <FilesNotAddedNotice files={leftOut.files} advice={LEFT_OUT_ADVICE} onDismiss={dismiss} />
    </Stack>
  );

  const fileInputElement = (
    <input
      ref={fileInput}
      type="file"
      accept={UPLOAD_ACCEPT}
      hidden
      aria-hidden="true"
      tabIndex={-1}
      data-testid="slot-file-input"
      onChange={(e) => {
        handleFileInputChange(e.currentTarget.files?.[0]);
        e.currentTarget.value = '';
      }}
    />
  );

  return {
    collectDroppedFiles,
    addToUploadQueue,
    cancelUploadQueue: () => work.cancelUploads(),
    handleFileDrop,
    handleFileSelect,
    handleFileInputChange,
    /** A click on a row places a waiting handed-over sample there; true when it did. */
    handlePendingUploadToSlot: placement.onRowClick,
    handleWriteBack: writeBack.handleWriteBack,
    /** The waiting sample's origin slot, marked in the table. */
    originSlot: placement.originSlot,
    fileInput: fileInputElement,
    /** The waiting sample's banner, its questions, the label at the pointer, and write-back. */
    banner: placement.banner,
    /** The files the last drop left out, at the top: only while its slot's row is not shown. */
    notAddedNotice: leftOutShown ? null : leftOutNotice || null,
    /** The same notice in the table, just above the row the files were dropped on. */
    dropNotice: leftOutShown && leftOut ? { slot: leftOut.slot, notice: leftOutNotice } : null,
    modals: (
      <>
        {placement.modal}
        {placement.cursorLabel}
        {writeBack.modal}
      </>
    ),
  };
}
