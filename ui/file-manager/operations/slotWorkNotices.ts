// The texts the slot work shows: refusals, the stopped upload queue, batch and optimise summaries.
import { loopPointsLostNote } from '../../device';
import { formatSavedBytes } from './optimise';
import type { Notice } from './workStatus';

export const NOT_CONNECTED_TEXT = 'Device not connected.';

/** A write refused for a slot that holds the device's factory ROM content. */
export const romSlotText = (slot: number) =>
  `Slot ${slot} holds factory ROM content on this device and cannot be overwritten. Pick a slot in the user banks (221+).`;

/** A move or swap refused because some of its slots hold factory ROM content. */
export function romSlotsNotice(rom: number[]): Notice {
  const one = rom.length === 1;
  return {
    color: 'orange',
    title: 'Factory ROM Slot',
    message: `${one ? 'Slot' : 'Slots'} ${rom.join(', ')} ${one ? 'holds' : 'hold'} factory ROM content on this device and cannot be written. Use the user banks (221+).`,
  };
}

export interface QueuedFile {
  file: { name: string };
  targetSlot: number;
}

/**
 * What a stopped upload queue tells the user: the file that failed and why, every file that
 * was not sent with the slot it was meant for, what was uploaded, and what to do.
 */
export function queueFailureText(
  reason: string,
  notSent: QueuedFile[],
  uploaded: number,
  noRoom = false,
): string {
  const [failed, ...rest] = notSent;
  if (!failed) return reason;
  const label = (item: QueuedFile) => `"${item.file.name}" (slot ${item.targetSlot})`;
  const advice = noRoom
    ? 'Free space on the device (delete or optimise sounds), then drop the files that were not sent again.'
    : 'Fix the cause above, then drop the files that were not sent again.';
  return [
    `${label(failed)} was not uploaded: ${reason}`,
    rest.length > 0
      ? `${rest.length === 1 ? 'This file was' : `These ${rest.length} files were`} not sent either: ${rest.map(label).join(', ')}.`
      : '',
    `${uploaded} ${uploaded === 1 ? 'file was' : 'files were'} uploaded before it.`,
    advice,
  ]
    .filter(Boolean)
    .join('  ');
}

/** What a batch rename the device stopped says: where, why, what was renamed and what was not. */
export function batchRenameStoppedText(
  at: { slot: number; name: string },
  reason: string,
  renamed: number,
  total: number,
  left: string | null,
  leftCount: number,
): string {
  return (
    `Batch rename stopped at slot ${at.slot} ("${at.name}"): ${reason.replace(/\.$/, '')}. ` +
    `${renamed} of ${total} renamed` +
    (left ? `; ${left} kept ${leftCount === 1 ? 'its name' : 'their names'}. ` : '. ') +
    'Undo puts the renamed ones back, or select the rest and rename them again.'
  );
}

/** The summary of a handed-over batch written into slots. */
export function batchUploadNotice(
  done: number,
  count: number,
  shortened: number,
  lost: number,
  loopsLost: number,
  /** The connected model's last slot. */
  lastSlot: number,
): Notice {
  return {
    color: 'green',
    title: 'Batch Upload Complete',
    message:
      `${done} of ${count} ${count === 1 ? 'sample' : 'samples'} uploaded successfully.` +
      (shortened > 0
        ? ` ${shortened} ${shortened === 1 ? 'name was' : 'names were'} shortened to the device's 16-character limit.`
        : '') +
      (lost > 0
        ? ` ${lost} did not fit before slot ${lastSlot} and ${lost === 1 ? 'was' : 'were'} not uploaded.`
        : '') +
      loopPointsLostNote(loopsLost),
    autoClose: shortened > 0 || lost > 0 || loopsLost > 0 ? 7000 : 4000,
  };
}

export interface OptimiseResult {
  slot: number;
  status: 'changed' | 'skipped' | 'failed';
  bytesSaved: number;
  reason?: string;
}

export function optimiseSummary(
  results: { slot: number; status: string; bytesSaved: number; reason?: string }[],
): Notice[] {
  const changed = results.filter((r) => r.status === 'changed');
  const failed = results.filter((r) => r.status === 'failed');
  const skipped = results.filter((r) => r.status === 'skipped');
  const notices: Notice[] = [];
  if (changed.length === 0 && failed.length === 0) {
    const reasons = [...new Set(skipped.map((r) => r.reason).filter(Boolean))];
    return [
      {
        color: 'gray',
        title: 'Nothing to optimise',
        message:
          reasons.length > 0
            ? reasons.join('  ')
            : 'Every selected sample already matches the chosen settings.',
        autoClose: 4000,
      },
    ];
  }
  if (changed.length > 0) {
    const saved = changed.reduce((n, r) => n + r.bytesSaved, 0);
    notices.push({
      color: 'green',
      title: changed.length === 1 ? 'Sample optimised' : `Optimised ${changed.length} samples`,
      message: `Freed ${formatSavedBytes(saved)}${skipped.length > 0 ? `, skipped ${skipped.length}` : ''}${failed.length > 0 ? `, failed ${failed.length}` : ''}.`,
      autoClose: 5000,
    });
  }
  if (failed.length > 0)
    notices.push({
      color: 'red',
      title:
        failed.length === 1
          ? 'Optimisation failed'
          : `Optimisation failed on ${failed.length} samples`,
      message: failed
        .slice(0, 3)
        .map((r) => `Slot ${r.slot}: ${r.reason ?? 'unknown error'}`)
        .join('\n'),
      autoClose: 8000,
    });
  return notices;
}
