// The question asked before a write-back batch is written.
import type { PendingBatchUpload } from '../pending/PendingUploadProvider';

export interface WriteBackConfirmation {
  title: string;
  lines: string[];
  warning?: string;
  confirm: string;
  overwrite: boolean;
}

const SHOWN_SLOTS = 12;

export function writeBackConfirmation(batch: PendingBatchUpload): WriteBackConfirmation {
  const n = batch.samples.length;
  if (batch.writeBack?.placement === 'free_slots')
    return {
      title: `Write ${n} ${n === 1 ? 'Sample' : 'Samples'} to Free Slots`,
      lines: [
        `${n} processed ${n === 1 ? 'sample' : 'samples'} will be written to the next empty slots on the device. Your originals are kept.`,
      ],
      confirm: 'Write',
      overwrite: false,
    };
  const slots = batch.samples.flatMap((s) => (s.originSlot != null ? [s.originSlot] : []));
  const list = slots.slice(0, SHOWN_SLOTS).join(', ') + (slots.length > SHOWN_SLOTS ? ', …' : '');
  return {
    title: `Overwrite ${n} ${n === 1 ? 'Sample' : 'Samples'}`,
    lines: [
      `The processed audio will be written back over ${n} original ${n === 1 ? 'slot' : 'slots'} (${list}).`,
    ],
    // the originals go to the recycle bin before each write, so the way back is there
    warning:
      'The current sounds are kept in the recycle bin first; restore them from there to undo this.',
    confirm: 'Overwrite',
    overwrite: true,
  };
}
