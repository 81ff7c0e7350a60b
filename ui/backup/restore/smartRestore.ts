// Writing a parsed backup back to the device: checks and plan first (nothing is written when a
// sample has nowhere to go or a reviewed slot changed), then the uploads, then proof of every
// upload from the live listing, and only then the projects, pointed at where samples landed.
import { clearProjectCache, getProjectsUsingSlot, type ParsedBackup } from '../../project-codec';
import { sessionLog } from '../../core';
import {
  defaultSleep,
  stopIfCancelled,
  type BackupConnection,
  type BackupDeviceInfo,
  type DeviceWorkControl,
  type ProgressSink,
} from '../operations/backupConnection';
import { computeRestorePlan } from './planRestore';
import { gatherRestoreInputs } from './restoreInputs';
import { hasLoopPoints } from './restoreChecks';
import { restoreOutcomeText, restoreResultOf } from './restoreOutcome';
import {
  cancelledRestore,
  checkBeforeWriting,
  checkReview,
  interruptedText,
  reviewedOf,
  unplaceableText,
} from './restoreRefusals';
import { deviceWrites, writeRestoredSounds, writtenSounds } from './restoreSounds';
import {
  RestoreInterruptedError,
  RestoreVerificationError,
  type RestorePlan,
  type RestoreAnalysis,
  type RestoreOptions,
  type RestorePreview,
  type RestoreResult,
} from './restoreTypes';
import { ProjectWriteStopped, restoreProjects } from './restoreProjects';
import { verifyUploads } from './verifyUploads';

const slotsOf = (placements: { kind: string; backupSlot: number }[], kind: string) =>
  placements.filter((p) => p.kind === kind).map((p) => p.backupSlot);
const targetsOf = (
  placements: { kind: string; backupSlot: number; targetSlot?: number }[],
  kind: string,
) => new Map(placements.filter((p) => p.kind === kind).map((p) => [p.backupSlot, p.targetSlot!]));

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
  const { backup, checks } = checkBeforeWriting(loaded, device, options);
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
  if (plan.unplaceable.length > 0) throw new Error(unplaceableText(plan.unplaceable));
  const writes = deviceWrites(plan);
  const totalItems = writes.length + backup.projects.size;
  // the bytes of the whole restore, its project archives too: the share done only climbs
  let projectBytes = 0;
  for (const tar of backup.projects.values()) projectBytes += tar.length;
  const totalBytes = plan.bytesToUpload + projectBytes;
  report({
    phase: 'uploading',
    message: `Uploading ${writtenSounds(plan).length} samples...`,
    currentItem: 0,
    totalItems,
    bytesProcessed: 0,
    totalBytes,
  });
  const sounds = await writeRestoredSounds({
    device,
    connection,
    backup,
    inputs,
    plan,
    writes,
    totalItems,
    totalBytes,
    report,
    sleep,
    control,
  });
  const { records, remap, loopsLost, itemsDone } = sounds;
  if (records.length > 0) {
    const before = [...inputs.deviceSounds, ...sounds.foreignSounds];
    await verifyUploads(device, connection, records, before, remap, control).catch(
      (error: unknown) => {
        if (control.signal?.aborted) throw cancelledRestore(itemsDone, totalItems, loopsLost);
        throw error instanceof RestoreVerificationError
          ? new RestoreVerificationError(error.message, loopsLost)
          : error;
      },
    );
  }
  let projects: { restored: number; failed: string[]; references: number };
  try {
    projects = await restoreProjects(device, connection, backup, options, remap, {
      writes: writes.length,
      totalItems,
      bytesBefore: sounds.bytesUploaded,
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
  const outcome = restoreResultOf(plan, sounds, projects, checks);
  sessionLog('info', `[SmartRestore] Restore finished: ${JSON.stringify(outcome)}`);
  report({
    phase: 'complete',
    message: restoreOutcomeText(outcome),
    totalItems,
    totalBytes: sounds.bytesUploaded,
  });
  return outcome;
}
