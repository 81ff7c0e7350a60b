// Where a restore refuses before its first write (a backup of another model or with damaged
// or missing members not agreed to, a reviewed slot that changed, a sample with nowhere to
// go) and how a restore that stopped part-way is told: what happened, how far, what to do.
import { errorText, isErrorOfKind } from '../../core';
import {
  damagedText,
  describeMissingMembers,
  validateBackupCompatibility,
  withoutDamaged,
  type ParsedBackup,
} from '../../project-codec';
import { CancelledWork, type BackupDeviceInfo } from '../operations/backupConnection';
import { incompatibleText, runRestoreChecks, type RestoreChecks } from './restoreChecks';
import type { DeviceSound } from './restoreInputs';
import {
  RestoreReviewRequiredError,
  type RestoreOptions,
  type ReviewedSound,
} from './restoreTypes';

export const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

/**
 * Every member, project archives among them, checked before the first write: the backup to
 * restore (without the damaged members when the user agreed to that) and what the checks
 * found. Throws, with nothing written, on a backup this device cannot take.
 */
export function checkBeforeWriting(
  loaded: ParsedBackup,
  device: BackupDeviceInfo,
  options: RestoreOptions,
): { backup: ParsedBackup; checks: RestoreChecks } {
  const compatibility = validateBackupCompatibility(
    loaded.manifest,
    device.model,
    device.serial,
    loaded.projects.size,
  );
  if (!compatibility.isCompatible) throw new Error(compatibility.errors.join('. '));
  const checks = runRestoreChecks(loaded, device);
  if (checks.incompatible.length > 0)
    throw new Error(incompatibleText(checks.incompatible, device.model));
  if (checks.damaged.length > 0 && !options.restoreWithoutDamaged) {
    throw new Error(
      `${damagedText(checks.damaged)} Choose to restore everything else to write the rest.`,
    );
  }
  if (
    (checks.missingSounds.length > 0 || checks.missingProjects.length > 0) &&
    !options.restoreWithoutMissing
  ) {
    throw new Error(
      `The backup lacks ${describeMissingMembers(checks)}, which its list of contents names (renamed or removed from the archive). Nothing was changed. Confirm restoring without them to go on.`,
    );
  }
  return { backup: withoutDamaged(loaded, checks.damaged), checks };
}

/** The device's sounds in the slots a restore would replace, as the user reviews them. */
export function reviewedOf(slots: number[], sounds: DeviceSound[]): ReviewedSound[] {
  return slots.map((slot) => {
    const sound = sounds.find((s) => s.slot === slot);
    return {
      slot,
      ...(sound?.name ? { name: sound.name } : {}),
      size: sound ? sound.size : -1,
      ...(sound?.digest !== undefined ? { digest: sound.digest } : {}),
    };
  });
}

/**
 * The slots the user agreed to replace, when the device and its sounds there are still the
 * ones reviewed; otherwise refused, with nothing written.
 */
export function checkReview(
  options: RestoreOptions,
  device: BackupDeviceInfo,
  freshSlots: number[],
  sounds: DeviceSound[],
): Set<number> {
  const approved = options.approvedOverwrite;
  if (!approved || options.approvedDeviceSerial !== device.serial) {
    throw new RestoreReviewRequiredError(
      'The connected device is not the one you reviewed. Nothing was changed. Check the list of sounds to replace again.',
    );
  }
  const approvedSlots = new Set(approved.map((r) => r.slot));
  if (freshSlots.length !== approvedSlots.size || freshSlots.some((s) => !approvedSlots.has(s))) {
    throw new RestoreReviewRequiredError(
      `The sounds on the device changed since you reviewed them, so a different set of slots would be replaced (now ${freshSlots.join(', ') || 'none'}). Nothing was changed. Check the updated list and try again.`,
    );
  }
  const now = reviewedOf(freshSlots, sounds);
  const changed = approved
    .filter((r) => {
      const current = now.find((c) => c.slot === r.slot);
      const known = r.digest !== undefined || r.name !== undefined;
      return (
        !known ||
        !current ||
        current.name !== r.name ||
        current.size !== r.size ||
        current.digest !== r.digest
      );
    })
    .map((r) => r.slot);
  if (changed.length > 0) {
    throw new RestoreReviewRequiredError(
      `The sound in slot${plural(changed.length, '', 's')} ${changed.join(', ')} changed since you reviewed it. Nothing was changed. Check the updated list and try again.`,
    );
  }
  return approvedSlots;
}

/** The refusal when backup samples have no free slot on the device. */
export function unplaceableText(unplaceable: readonly number[]): string {
  const n = unplaceable.length;
  return `${n} sample${plural(n, ' has', 's have')} no free slot on the device (backup slot${plural(n, '', 's')} ${unplaceable.join(', ')}). Nothing was changed. Free up some sample slots and try again.`;
}

/** What the user reads when a restore stops part-way: what happened, how far it got, what to do. */
export function interruptedText(
  error: unknown,
  doing: string,
  done: number,
  total: number,
): string {
  const progress = `${done} of ${total} items were written before it stopped.`;
  if (isErrorOfKind(error, 'device-gone')) {
    return `The device was disconnected during the restore (while ${doing}). ${progress} Reconnect the device and restore again to finish the job: what is already on the device is skipped.`;
  }
  const reason = errorText(error);
  return `The restore stopped while ${doing}: the device answered "${reason}". ${progress} Restore again to finish the job: what is already on the device is skipped.`;
}

/** What the user reads when a restore was cancelled part-way. */
export function cancelledRestore(done: number, total: number, loopsLost: number[]): CancelledWork {
  return new CancelledWork(
    `Restore cancelled: ${done} of ${total} items were written before it stopped. Restore again to finish the job: what is already on the device is skipped.`,
    done,
    total,
    [...loopsLost],
  );
}
