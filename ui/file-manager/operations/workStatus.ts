// What the page shows about slot work: messages for the user, the upload in progress, and the
// line the shell's device-job bar shows of it.
import type { LeftOutFile } from '../../audio';
import type { DeviceJobProgress } from '../../device';

export interface Notice {
  color: 'green' | 'red' | 'yellow' | 'orange' | 'blue' | 'gray';
  title: string;
  message: string;
  /** Milliseconds before it closes; false keeps it until it is dismissed by its id. */
  autoClose?: number | false;
  /** A notice with an id can be dismissed (`SlotWorkDeps.dismiss`). */
  id?: string;
  /** Shows a spinner: work is under way. */
  loading?: boolean;
  /** False hides the close button (the notice ends with its work). */
  closable?: boolean;
}

export interface UploadStatus {
  current: number;
  total: number;
  slot: number;
  percent: number;
  /** The user may stop it; the item in progress completes. */
  cancellable?: boolean;
  /** The device job the queue waits for before its first file ("the restore"). */
  waitingFor?: string;
}

/**
 * Files of a drop (or a pick) that were not sent, each with its reason: shown at the slot they
 * were dropped on, where the user looks, rather than at the top of the page (none: no notice).
 */
export interface FilesLeftOut {
  slot: number;
  files: readonly LeftOutFile[];
  /**
   * Why none of the drop was sent: the files and values the connected model does not take,
   * found before the first file went (none: the drop was not refused).
   */
  refused?: string;
}

/** A running slot operation's progress text on its two rows. */
export interface OperationProgress {
  sourceSlot: number;
  targetSlot: number;
  sourceText: string;
  targetText: string;
}

interface WorkShown {
  operation: OperationProgress | null;
  upload: UploadStatus | null;
  optimising: number | null;
}

/** What the device-job bar shows of the page's work; null while there is nothing to show. */
export function jobProgressOf(state: WorkShown): DeviceJobProgress | null {
  const { upload, operation } = state;
  if (upload && !upload.waitingFor)
    return {
      message: `Uploading file ${upload.current} of ${upload.total} to slot ${upload.slot}...`,
      done: upload.current - 1,
      total: upload.total,
    };
  if (state.optimising !== null) return { message: `Optimising slot ${state.optimising}...` };
  if (!operation) return null;
  const { sourceSlot: a, targetSlot: b } = operation;
  const text =
    [operation.sourceText, operation.targetText].find((t) => t && !/^(Waiting|Done)/.test(t)) ??
    operation.sourceText;
  return { message: a === b ? `Slot ${a}: ${text}` : `Slots ${a} and ${b}: ${text}` };
}
