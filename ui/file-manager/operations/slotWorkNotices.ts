// The texts the slot work shows: refusals, the stopped upload queue, batch and optimise summaries.
import { errorText } from '../../core';
import { DEVICE_NOT_CONNECTED, isSlotWriteError, loopPointsLostNote } from '../../device';
import { formatSavedBytes } from './optimise';
import type { Notice } from './workStatus';

export const NOT_CONNECTED_TEXT = `${DEVICE_NOT_CONNECTED}.`;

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
 * What a stopped upload queue tells the user: the file that failed and why (or that whether it
 * reached its slot is not known, when the device stopped answering during its write), every
 * file that was not sent with the slot it was meant for, what was uploaded, and what to do.
 */
export function queueFailureText(
  reason: string,
  notSent: QueuedFile[],
  uploaded: number,
  noRoom = false,
  outcomeUnknown = false,
): string {
  const [failed, ...rest] = notSent;
  if (!failed) return reason;
  const label = (item: QueuedFile) => `"${item.file.name}" (slot ${item.targetSlot})`;
  const advice = noRoom
    ? 'Free space on the device (delete or optimise sounds), then drop the files that were not sent again.'
    : outcomeUnknown
      ? `Once the device is back, look at slot ${failed.targetSlot}, then drop the files that were not sent again.`
      : 'Fix the cause above, then drop the files that were not sent again.';
  const because = /[.!?]$/.test(reason.trim()) ? reason.trim() : `${reason.trim()}.`;
  return [
    outcomeUnknown
      ? `Whether ${label(failed)} reached the device is not known: ${because}`
      : `${label(failed)} was not uploaded: ${because}`,
    rest.length > 0
      ? `${rest.length === 1 ? 'This file was' : `These ${rest.length} files were`} not sent${outcomeUnknown ? '' : ' either'}: ${rest.map(label).join(', ')}.`
      : '',
    `${uploaded} ${uploaded === 1 ? 'file was' : 'files were'} uploaded before it.`,
    advice,
  ]
    .filter(Boolean)
    .join('  ');
}

/** The notice of an upload that replaced the sound a slot held, whose copy the bin keeps. */
export function replacedOnUploadNotice(file: string, slot: number, replaced: string): Notice {
  return {
    color: 'blue',
    title: 'Sound Replaced',
    message: `"${file}" uploaded to slot ${slot}.${replaced ? ` It replaced "${replaced}".` : ''} The sound it replaced is in the recycle bin.`,
    autoClose: 6000,
  };
}

/** The queue's notice of a file sent to another slot because its own holds another sound. */
export function uploadMovedText(from: number, to: number, file: string, kept: boolean): string {
  return `Slot ${from} holds another sound since the list was read, so it was kept${kept ? ' (a copy is in the recycle bin)' : ''}: "${file}" went to slot ${to} instead. Nothing on the device was overwritten.`;
}

/** What a batch rename the device stopped says: where, why, what was renamed and what was not. */
export function batchRenameStoppedText(
  at: { slot: number; name: string },
  reason: string,
  renamed: number,
  total: number,
  left: string | null,
  leftCount: number,
  /** The device stopped answering during that slot's write: whether it was renamed is not known. */
  outcomeUnknown = false,
): string {
  return (
    `Batch rename stopped at slot ${at.slot} ("${at.name}"): ${reason.replace(/\.$/, '')}. ` +
    (outcomeUnknown ? `Whether slot ${at.slot} was renamed is not known. ` : '') +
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

/** A rename that failed: what the slot's record held afterwards, when the device still told. */
export function renameFailedText(slot: number, name: string, error: unknown): string {
  const reason = errorText(error, 'Rename failed');
  if (isSlotWriteError(error) && error.outcome === 'unknown')
    return `Whether slot ${slot} was renamed to "${name}" is not known: the device stopped answering during the rename (${reason.replace(/\.$/, '')}). Once the device is back, look at the slot's name.`;
  return reason;
}

/** A rename whose slot was recorded over on the device just before the write. */
export function renamedTakeNotice(slot: number, name: string): Notice {
  return {
    color: 'yellow',
    title: 'Slot Recorded Over',
    message: `Slot ${slot} was recorded over on the device just before the rename: the new take there now carries the name "${name}".`,
    autoClose: 8000,
  };
}
