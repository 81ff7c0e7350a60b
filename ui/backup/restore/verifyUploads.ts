// Proof of a restore's uploads from the device's live listing before any project is written:
// each sound where it was sent (or where the device put it, the remap corrected), told apart
// by its checksum where sizes alike leave doubt, and every replaced sound really replaced.
import { sessionLog } from '../../core';
import {
  clearProjectCache,
  namesMatch,
  verifyUploadedPlacements,
  type UploadedSampleRecord,
} from '../../project-codec';
import {
  stopIfCancelled,
  type BackupConnection,
  type BackupDeviceInfo,
  type DeviceWorkControl,
} from '../operations/backupConnection';
import { deviceSoundSlot, type DeviceSound } from './restoreInputs';
import { plural } from './restoreRefusals';
import { RestoreVerificationError } from './restoreTypes';

/** Proof that an overwrite replaced the old sound: the digest, else a new name on the slot. */
async function verifyOverwriteLanded(
  connection: Pick<BackupConnection, 'getFileMetadata'>,
  listedEntry: { nodeId: number; name: string },
  record: UploadedSampleRecord,
  oldName?: string,
): Promise<boolean> {
  const metadata = await connection.getFileMetadata(listedEntry.nodeId).catch(() => null);
  if (typeof metadata?.crc === 'number') return metadata.crc === record.digest;
  const listed =
    /^\d{1,3}\s+(.+?)(?:\.[^.\s]+)?$/.exec(listedEntry.name)?.[1]?.trim().toLowerCase() ?? null;
  if (!namesMatch(listed, record.name)) return false;
  return !(oldName && namesMatch(listed, oldName));
}

/**
 * Checks every upload against the listing; `remap` and the records follow a sound the
 * device put elsewhere. A doubt throws a `RestoreVerificationError`, the project cache cleared.
 */
export async function verifyUploads(
  device: BackupDeviceInfo,
  connection: BackupConnection,
  records: UploadedSampleRecord[],
  before: DeviceSound[],
  remap: Map<number, number>,
  control: DeviceWorkControl,
): Promise<void> {
  const fail = async (reason: string): Promise<never> => {
    await clearProjectCache(device.serial);
    sessionLog('error', `[SmartRestore] Upload verification failed: ${reason}`);
    const n = records.length;
    throw new RestoreVerificationError(
      `${reason} ${n} sample${plural(n, ' was', 's were')} uploaded, but no projects were restored, so no pad points at a missing sound. Check the device and run the restore again.`,
    );
  };
  stopIfCancelled(control);
  let listing;
  try {
    listing = await connection.listFiles(device.soundsFolderId);
  } catch {
    return fail('Could not read the device sound list to check the uploads.');
  }
  const overwritten = new Set(records.filter((r) => r.overwrite).map((r) => r.requested));
  const preexisting = new Set(before.map((s) => s.slot).filter((s) => !overwritten.has(s)));
  const check = verifyUploadedPlacements(records, listing, preexisting);
  if (check.missing.length > 0) {
    const ids = check.missing.map((m) => m.record.id);
    return fail(
      `${check.missing.length} of ${records.length} uploaded sample${plural(records.length, '', 's')} could not be found on the device afterwards (backup slot${plural(ids.length, '', 's')} ${ids.join(', ')}).`,
    );
  }
  const entryAt = (slot: number) =>
    listing.find((e) => !e.isDirectory && deviceSoundSlot(e.name) === slot);
  const unproved: number[] = [];
  for (const { record, slot } of check.needsProof) {
    const entry = entryAt(slot);
    const metadata = entry
      ? await connection.getFileMetadata(entry.nodeId).catch(() => null)
      : null;
    if (typeof metadata?.crc !== 'number' || metadata.crc !== record.digest) unproved.push(slot);
  }
  if (unproved.length > 0) {
    return fail(
      `The device did not confirm which sample is in slot${plural(unproved.length, '', 's')} ${unproved.join(', ')}: the listing has no names and several uploads are the same size.`,
    );
  }
  for (const [id, slot] of check.moved) {
    sessionLog(
      'warn',
      `[SmartRestore] Backup slot ${id} is actually at slot ${slot}; corrected from the live listing`,
    );
    if (id === slot) remap.delete(id);
    else remap.set(id, slot);
    const record = records.find((r) => r.id === id);
    if (record) record.slot = slot;
  }
  const notReplaced: number[] = [];
  for (const record of records.filter((r) => r.overwrite)) {
    const old = before.find((s) => s.slot === record.slot);
    if (!old) continue;
    const entry = entryAt(record.slot);
    if (!entry || !(await verifyOverwriteLanded(connection, entry, record, old.name)))
      notReplaced.push(record.slot);
  }
  if (notReplaced.length > 0) {
    return fail(
      `The device did not confirm that the sound in slot${plural(notReplaced.length, '', 's')} ${notReplaced.join(', ')} was replaced, so the old sound may still be there.`,
    );
  }
}
