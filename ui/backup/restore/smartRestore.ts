// Writing a parsed backup back to the device: checks and plan first (nothing is written when a
// sample has nowhere to go or a reviewed slot changed), then the uploads, then proof of every
// upload from the live listing, and only then the projects, pointed at where samples landed.
import { isSampleSlot, type SampleMetadata } from '../../device';
import {
  verifyUploadedPlacements,
  namesMatch,
  type UploadedSampleRecord,
  clearProjectCache,
  getProjectsUsingSlot,
} from '../../project-codec';
import { errorText, isErrorOfKind, sessionLog } from '../../core';
import { validateBackupCompatibility } from '../../project-codec';
import type { ParsedBackup } from '../../project-codec';
import {
  CancelledWork,
  defaultSleep,
  stopIfCancelled,
  type BackupConnection,
  type BackupDeviceInfo,
  type DeviceWorkControl,
  type ProgressSink,
} from '../operations/backupConnection';
import { claimFreeSlot, computeRestorePlan } from './planRestore';
import {
  gatherRestoreInputs,
  sampleDigest,
  deviceSoundSlot,
  restoredMetadata,
  type DeviceSound,
} from './restoreInputs';
import { damagedText } from '../../project-codec';
import { describeMissingMembers, withoutDamaged } from '../../project-codec';
import { hasLoopPoints, incompatibleText, runRestoreChecks } from './restoreChecks';
import { leftOutOf, restoreOutcomeText } from './restoreOutcome';
import {
  RestoreInterruptedError,
  RestoreReviewRequiredError,
  RestoreVerificationError,
  type RestorePlan,
  type RestoreAnalysis,
  type RestoreOptions,
  type RestorePreview,
  type RestoreResult,
  type ReviewedSound,
} from './restoreTypes';
import { ProjectWriteStopped, restoreProjects } from './restoreProjects';
import { SlotWatch } from './slotWatch';
import { writeRestoredSettings } from './settingsWrite';

const UPLOAD_PAUSE_MS = 500;
const BATCH_PAUSE_MS = 2000;
const BATCH_SIZE = 20;

const slotsOf = (placements: { kind: string; backupSlot: number }[], kind: string) =>
  placements.filter((p) => p.kind === kind).map((p) => p.backupSlot);
const targetsOf = (
  placements: { kind: string; backupSlot: number; targetSlot?: number }[],
  kind: string,
) => new Map(placements.filter((p) => p.kind === kind).map((p) => [p.backupSlot, p.targetSlot!]));

function reviewedOf(slots: number[], sounds: DeviceSound[]): ReviewedSound[] {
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

export async function analyzeRestore(
  backup: ParsedBackup,
  device: BackupDeviceInfo,
  connection: Pick<BackupConnection, 'listFiles' | 'getFileMetadata'>,
  options: { overwriteCollisions?: boolean } = {},
): Promise<RestoreAnalysis> {
  const inputs = await gatherRestoreInputs(backup, device, connection);
  const a = computeRestorePlan(inputs, options.overwriteCollisions ?? false);
  const b = computeRestorePlan(inputs, true);
  const collisions = [];
  for (const c of a.collisions) {
    collisions.push({ ...c, projectsUsing: await getProjectsUsingSlot(device.serial, c.slot) });
  }
  const overwriteB = slotsOf(b.placements, 'overwrite');
  const loopsLost = (plan: RestorePlan) =>
    writtenSounds(plan).filter((p) => hasLoopPoints(backup.samples.get(p.backupSlot)!.metadata))
      .length;
  return {
    deviceSerial: device.serial,
    exactMatches: slotsOf(a.placements, 'skip'),
    remapSlots: targetsOf(a.placements, 'reuse'),
    overwriteSlots: slotsOf(a.placements, 'overwrite'),
    uploadSlots: slotsOf(a.placements, 'upload'),
    relocateSlots: targetsOf(a.placements, 'relocate'),
    collisions,
    unplaceable: a.unplaceable,
    bytesToUpload: a.bytesToUpload,
    bytesSaved: a.bytesSaved,
    settingsSlots: slotsOf(a.placements, 'settings'),
    loopPointsLost: loopsLost(a),
    withOverwrite: {
      exactMatches: slotsOf(b.placements, 'skip'),
      remapSlots: targetsOf(b.placements, 'reuse'),
      uploadSlots: slotsOf(b.placements, 'upload'),
      relocateSlots: targetsOf(b.placements, 'relocate'),
      overwriteSlots: overwriteB,
      reviewed: reviewedOf(overwriteB, inputs.deviceSounds),
      unplaceable: b.unplaceable,
      bytesToUpload: b.bytesToUpload,
      settingsSlots: slotsOf(b.placements, 'settings'),
      loopPointsLost: loopsLost(b),
    },
  };
}

const SOUND_WRITES = ['upload', 'relocate', 'overwrite'];

/** Placements that send a sound's bytes. */
const writtenSounds = (plan: RestorePlan) =>
  plan.placements.filter((p) => SOUND_WRITES.includes(p.kind));

/** What the user reads when a restore stops part-way: what happened, how far it got, what to do. */
function interruptedText(error: unknown, doing: string, done: number, total: number): string {
  const progress = `${done} of ${total} items were written before it stopped.`;
  if (isErrorOfKind(error, 'device-gone')) {
    return `The device was disconnected during the restore (while ${doing}). ${progress} Reconnect the device and restore again to finish the job: what is already on the device is skipped.`;
  }
  const reason = errorText(error);
  return `The restore stopped while ${doing}: the device answered "${reason}". ${progress} Restore again to finish the job: what is already on the device is skipped.`;
}

/** What the user reads when a restore was cancelled part-way. */
function cancelledRestore(done: number, total: number, loopsLost: number[]): CancelledWork {
  return new CancelledWork(
    `Restore cancelled: ${done} of ${total} items were written before it stopped. Restore again to finish the job: what is already on the device is skipped.`,
    done,
    total,
    [...loopsLost],
  );
}

export async function summariseRestore(
  device: BackupDeviceInfo,
  connection: Pick<BackupConnection, 'listFiles'>,
  backup: ParsedBackup,
): Promise<RestorePreview> {
  const listing = await connection.listFiles(device.soundsFolderId);
  const existingSlots = listing
    .filter((e) => !e.isDirectory && /^\d{3}\.pcm$/i.test(e.name))
    .map((e) => Number(e.name.slice(0, 3)));
  const present = new Set(existingSlots);
  const slotsInBackup = [...backup.samples.keys()];
  return {
    slotsInBackup,
    existingSlots,
    conflictingSlots: slotsInBackup.filter((s) => present.has(s)),
    newSlots: slotsInBackup.filter((s) => !present.has(s)),
    totalSizeBytes: [...backup.samples.values()].reduce((sum, s) => sum + s.data.length, 0),
    backupInfo: backup.manifest,
  };
}

/** Proof that an overwrite replaced the old sound: the digest, else a new name on the slot. */
export async function verifyOverwriteLanded(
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

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

function checkReview(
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

function uploadName(slot: number, metadata: SampleMetadata | null, filename: string): string {
  if (typeof metadata?.name === 'string' && metadata.name) return metadata.name;
  const base = filename.slice(filename.lastIndexOf('/') + 1);
  return base.replace(/^\d+\s*/, '').replace(/\.(pcm|wav)$/i, '') || `sample_${slot}`;
}

export async function executeSmartRestore(
  device: BackupDeviceInfo,
  connection: BackupConnection,
  loaded: ParsedBackup,
  options: RestoreOptions = {},
  onProgress?: ProgressSink,
  control: DeviceWorkControl = {},
): Promise<RestoreResult> {
  const sleep = control.sleep ?? defaultSleep;
  const report = onProgress ?? (() => undefined);
  const compatibility = validateBackupCompatibility(
    loaded.manifest,
    device.model,
    device.serial,
    loaded.projects.size,
  );
  if (!compatibility.isCompatible) throw new Error(compatibility.errors.join('. '));
  // Every member, project tars among them, is checked before the first write.
  const checks = runRestoreChecks(loaded, device);
  if (checks.incompatible.length > 0)
    throw new Error(incompatibleText(checks.incompatible, device.model));
  if (checks.damaged.length > 0 && !options.restoreWithoutDamaged) {
    throw new Error(
      `${damagedText(checks.damaged)} Choose to restore everything else to write the rest.`,
    );
  }
  const backup = withoutDamaged(loaded, checks.damaged);
  if (
    (checks.missingSounds.length > 0 || checks.missingProjects.length > 0) &&
    !options.restoreWithoutMissing
  ) {
    throw new Error(
      `The backup lacks ${describeMissingMembers(checks)}, which its list of contents names (renamed or removed from the archive). Nothing was changed. Confirm restoring without them to go on.`,
    );
  }
  report({ phase: 'preparing', message: 'Analysing samples...' });
  stopIfCancelled(control);
  const inputs = await gatherRestoreInputs(backup, device, connection);
  const overwrite = options.overwriteCollisions ?? false;
  let overwriteOnly: Set<number> | undefined;
  if (overwrite) {
    const fresh = slotsOf(computeRestorePlan(inputs, true).placements, 'overwrite');
    overwriteOnly = checkReview(options, device, fresh, inputs.deviceSounds);
  }
  const plan = computeRestorePlan(inputs, overwrite, overwriteOnly);
  if (plan.unplaceable.length > 0) {
    const n = plan.unplaceable.length;
    throw new Error(
      `${n} sample${plural(n, ' has', 's have')} no free slot on the device (backup slot${plural(n, '', 's')} ${plan.unplaceable.join(', ')}). Nothing was changed. Free up some sample slots and try again.`,
    );
  }
  const writes = plan.placements.filter((p) => [...SOUND_WRITES, 'settings'].includes(p.kind));
  const soundWrites = writtenSounds(plan).length;
  const totalItems = writes.length + backup.projects.size;
  // the bytes of the whole restore, its project archives too: the share done only climbs
  let projectBytes = 0;
  for (const tar of backup.projects.values()) projectBytes += tar.length;
  const totalBytes = plan.bytesToUpload + projectBytes;
  report({
    phase: 'uploading',
    message: `Uploading ${soundWrites} samples...`,
    currentItem: 0,
    totalItems,
    bytesProcessed: 0,
    totalBytes,
  });
  const remap = new Map(plan.remap);
  const taken = new Set<number>([
    ...inputs.deviceSounds.map((s) => s.slot),
    ...inputs.reservedSlots,
  ]);
  for (const p of plan.placements) if (p.targetSlot !== undefined) taken.add(p.targetSlot);
  const filledByDevice = new Set<number>();
  // anything else writing meanwhile is read again before the next write, never written over
  const watch = new SlotWatch(
    device,
    connection,
    new Map(inputs.deviceSounds.map((s) => [s.slot, s])),
    taken,
    inputs.zone,
  );
  const settingsLeftSlots: number[] = [];
  const settingsOnTakeSlots: number[] = [];
  const records: UploadedSampleRecord[] = [];
  // Written sounds whose loop points the device does not take back, for every way this ends.
  const loopsLost: number[] = [];
  let bytesUploaded = 0;
  let itemsDone = 0;
  let doing = 'preparing';
  // A looped sound whose upload was sent: the device may hold it even when its answer is lost.
  let looping: number | null = null;
  try {
    for (const [index, placement] of writes.entries()) {
      const sample = backup.samples.get(placement.backupSlot)!;
      const name = uploadName(placement.backupSlot, sample.metadata, sample.filename);
      const metadata = restoredMetadata(sample, name);
      if (placement.kind === 'settings') {
        doing = `restoring the settings of ${name} in slot ${placement.backupSlot}`;
        report({
          phase: 'uploading',
          message: `Restoring the settings of ${name} in slot ${placement.backupSlot}...`,
          currentItem: index + 1,
          totalItems,
          bytesProcessed: bytesUploaded,
          totalBytes,
        });
        const there = inputs.deviceSounds.find((d) => d.slot === placement.backupSlot)!;
        stopIfCancelled(control);
        const settled = await writeRestoredSettings(
          connection,
          watch,
          there,
          metadata,
          device.soundsFolderId,
        );
        if (settled === 'left') {
          settingsLeftSlots.push(placement.backupSlot);
          continue;
        }
        if (settled === 'onTake') settingsOnTakeSlots.push(placement.backupSlot);
        itemsDone += 1;
        continue;
      }
      let target = placement.targetSlot!;
      if (placement.kind !== 'overwrite' && filledByDevice.has(target)) {
        const next = claimFreeSlot(taken, inputs.zone);
        if (next === undefined)
          throw new RanOutOfSlots(
            `Ran out of free sample slots while restoring ${name}. Projects were not restored.`,
          );
        target = next;
      }
      const aimed = await watch.aim(target, placement.kind === 'overwrite');
      if (!aimed)
        throw new RanOutOfSlots(
          `Ran out of free sample slots while restoring ${name}: slot ${target} was written by something else during the restore. Projects were not restored.`,
        );
      if (aimed.target !== target)
        sessionLog(
          'warn',
          `[SmartRestore] Slot ${target} was written by something else during the restore; ${name} goes to free slot ${aimed.target}`,
        );
      target = aimed.target;
      doing = `writing ${name} to slot ${target}`;
      report({
        phase: 'uploading',
        message:
          target === placement.backupSlot
            ? `Uploading ${name} to slot ${target}...`
            : `Uploading ${name} to free slot ${target}...`,
        currentItem: index + 1,
        totalItems,
        bytesProcessed: bytesUploaded,
        totalBytes,
      });
      stopIfCancelled(control);
      if (hasLoopPoints(sample.metadata)) looping = placement.backupSlot;
      // over the sound the plan saw there (none: a slot it took as free); a slot recorded
      // again on the device since keeps that take, and the restored sound takes a free slot
      let answer = target;
      for (;;) {
        const planned = aimed.overwrite
          ? inputs.deviceSounds.find((d) => d.slot === target)
          : undefined;
        const seen = planned ? { crc: planned.digest ?? null, size: planned.size } : null;
        let changed = false;
        const nodeId = await watch.write(target, async () => {
          const written = await connection.writeSound({
            slot: target,
            seen,
            bytes: sample.data,
            name,
            metadata,
            folder: device.soundsFolderId,
            keep: false,
            ifChanged: 'ask',
          });
          changed = written.status === 'changed';
          return written.status === 'written' ? written.nodeId : target;
        });
        if (!changed) {
          answer = nodeId;
          break;
        }
        const free = claimFreeSlot(taken, inputs.zone);
        if (free === undefined)
          throw new RanOutOfSlots(
            `Ran out of free sample slots while restoring ${name}: slot ${target} holds a sound recorded on the device during the restore, which was kept. Projects were not restored.`,
          );
        sessionLog(
          'warn',
          `[SmartRestore] Slot ${target} holds a sound recorded on the device during the restore; ${name} goes to free slot ${free}`,
        );
        filledByDevice.add(target);
        watch.movedAside += 1;
        target = free;
        aimed.overwrite = false;
      }
      const actual = isSampleSlot(answer) ? answer : target;
      if (actual !== target) {
        taken.add(actual);
        filledByDevice.add(actual);
        sessionLog(
          'warn',
          `[SmartRestore] Device placed ${name} at slot ${actual} (requested ${target}); updating project references`,
        );
      }
      if (actual === placement.backupSlot) remap.delete(placement.backupSlot);
      else remap.set(placement.backupSlot, actual);
      const digest = sampleDigest(sample);
      records.push({
        id: placement.backupSlot,
        slot: actual,
        requested: target,
        name,
        size: sample.data.length,
        overwrite: aimed.overwrite,
        digest,
      });
      bytesUploaded += sample.data.length;
      itemsDone += 1;
      if (looping !== null) loopsLost.push(looping);
      looping = null;
      await sleep(UPLOAD_PAUSE_MS);
      if (records.length % BATCH_SIZE === 0) await sleep(BATCH_PAUSE_MS);
    }
  } catch (error) {
    // Counted as lost either way: if it did not land, restoring again writes it and loses them.
    if (looping !== null) loopsLost.push(looping);
    if (control.signal?.aborted) throw cancelledRestore(itemsDone, totalItems, loopsLost);
    if (error instanceof RanOutOfSlots) throw new RestoreInterruptedError(error.message, loopsLost);
    sessionLog('error', `[SmartRestore] Restore stopped while ${doing}: ${String(error)}`);
    throw new RestoreInterruptedError(
      interruptedText(error, doing, itemsDone, totalItems),
      loopsLost,
    );
  } finally {
    watch.dispose();
  }
  if (records.length > 0) {
    const before = [...inputs.deviceSounds, ...watch.foreignSounds];
    await verifyUploads(device, connection, records, before, remap, control).catch(
      (error: unknown) => {
        if (control.signal?.aborted) throw cancelledRestore(itemsDone, totalItems, loopsLost);
        throw error instanceof RestoreVerificationError
          ? new RestoreVerificationError(error.message, loopsLost)
          : error;
      },
    );
  }
  let result: { restored: number; failed: string[]; references: number };
  try {
    result = await restoreProjects(device, connection, backup, options, remap, {
      writes: writes.length,
      totalItems,
      bytesBefore: bytesUploaded,
      totalBytes,
      report,
      sleep,
      control,
    });
  } catch (error) {
    if (control.signal?.aborted)
      throw cancelledRestore(
        itemsDone + (error instanceof ProjectWriteStopped ? error.done : 0),
        totalItems,
        loopsLost,
      );
    if (!(error instanceof ProjectWriteStopped)) throw error;
    throw new RestoreInterruptedError(
      interruptedText(
        error.cause,
        `writing project P${error.id}`,
        itemsDone + error.done,
        totalItems,
      ),
      loopsLost,
    );
  }
  await clearProjectCache(device.serial);
  const count = (kind: string) => plan.placements.filter((p) => p.kind === kind).length;
  const outcome: RestoreResult = {
    samplesUploaded: soundWrites,
    samplesSkipped: count('skip'),
    samplesRemapped: count('reuse'),
    samplesRelocated: count('relocate') + watch.movedAside,
    relocations: records
      .filter((r) => r.slot !== r.id)
      .map((r) => ({ name: r.name, from: r.id, to: r.slot })),
    samplesOverwritten: count('overwrite'),
    referencesRewritten: result.references,
    projectsRestored: result.restored,
    projectsFailed: result.failed.length,
    failedProjects: result.failed,
    settingsRestored: count('settings') - settingsLeftSlots.length - settingsOnTakeSlots.length,
    ...(settingsLeftSlots.length ? { settingsLeftSlots } : {}),
    ...(settingsOnTakeSlots.length ? { settingsOnTakeSlots } : {}),
    loopPointsDropped: loopsLost.length,
    loopPointsDroppedSlots: loopsLost,
    leftOut: leftOutOf(checks, slotsOf(plan.placements, 'skip')),
    bytesUploaded,
    bytesSaved: plan.bytesSaved,
  };
  sessionLog('info', `[SmartRestore] Restore finished: ${JSON.stringify(outcome)}`);
  report({
    phase: 'complete',
    message: restoreOutcomeText(outcome),
    totalItems,
    totalBytes: bytesUploaded,
  });
  return outcome;
}

async function verifyUploads(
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

class RanOutOfSlots extends Error {}
