// Reading the device for backups and clearing it: full backup and sample clearing. Every
// device request is preceded by a cancel check, so a cancelled operation stops between requests.
import { errorText, isErrorOfKind, sessionLog } from '../../core';
import {
  readOnlySlotMax,
  resolveDeviceModel,
  slotRecordOf,
  type DeviceFileEntry,
  type SlotRecord,
} from '../../device';
import { createBackupArchive, formatFileSize, generateBackupFilename } from '../../project-codec';
import {
  CancelledWork,
  stopIfCancelled,
  wasCancelled,
  type BackupConnection,
  type BackupDeviceInfo,
  type DeviceWorkControl,
  type ProgressSink,
} from './backupConnection';
import type { BackupGaps } from '../../project-codec';
import { hasGaps, noGaps, unreadText } from '../../project-codec';
import { EMPTY_PROJECT_PADS, buildEmptyProjectTar } from './emptyProjectTar';
import { PROJECT_IDS } from './projectBackups';
import { pcmFiles, readSamplesWithProgress, sampleFilesBySlot } from './readDeviceSample';

/** The device's sample files by slot; none at all fails the way every sample read says. */
export async function listDeviceSamples(
  device: BackupDeviceInfo,
  connection: BackupConnection,
  control: DeviceWorkControl | undefined,
  logTag: string,
) {
  stopIfCancelled(control);
  const files = sampleFilesBySlot(await connection.listFiles(device.soundsFolderId), logTag);
  if (files.length === 0) throw new Error('No samples found on device');
  return files;
}

/** A full backup; `gaps` names what the device could not give (then the archive is partial). */
/** What a backup holds, which is what its size follows. */
export interface BackupContents {
  sounds: number;
  projects: number;
}

export interface FullBackupResult {
  blob: Blob;
  filename: string;
  contents: BackupContents;
  gaps?: BackupGaps;
  /** Of the gaps' sounds, those read whole but never matching the device's checksum. */
  mismatched?: number[];
}

export async function backupFullDevice(
  device: BackupDeviceInfo,
  connection: BackupConnection,
  onProgress?: ProgressSink,
  control?: DeviceWorkControl,
): Promise<FullBackupResult> {
  const report = onProgress ?? (() => undefined);
  report({ phase: 'preparing', message: 'Scanning device samples...' });
  const files = await listDeviceSamples(device, connection, control, 'BackupOps');
  const gaps = noGaps();
  const mismatched: number[] = [];
  const samples = await readSamplesWithProgress(connection, device.serial, files, control, report, {
    prefix: 'Step 1/3: ',
    alwaysSayDownloading: false,
    failures: {
      unread: gaps.missingSounds,
      withoutSettings: gaps.soundsWithoutSettings,
      mismatched,
    },
  });
  const projectTars =
    device.projectsFolderId === undefined
      ? new Map<string, Uint8Array>()
      : await readDeviceProjects(device.projectsFolderId, connection, report, control, gaps);
  report({ phase: 'archiving', message: 'Step 3/3: Creating backup archive...' });
  stopIfCancelled(control);
  const partial = hasGaps(gaps);
  const blob = await createBackupArchive(
    {
      type: 'full',
      deviceModel: device.model,
      deviceSerial: device.serial,
      deviceSku: device.sku,
      deviceVersion: device.version,
      samples,
      projectTars,
      ...(partial ? { partial: gaps } : {}),
    },
    (percent) =>
      report({
        phase: 'archiving',
        message: 'Step 3/3: Compressing backup archive...',
        currentItem: Math.round(percent),
        totalItems: 100,
      }),
  );
  const filename = generateBackupFilename(device.model, device.serial, 'full');
  const contents = { sounds: samples.length, projects: projectTars.size };
  if (partial) {
    report({
      phase: 'complete',
      message: `Backup incomplete: ${unreadText(gaps, mismatched)} (${formatFileSize(blob.size)})`,
    });
    return {
      blob,
      filename: filename.replace(/_backup\.pak$/, '_partial_backup.pak'),
      contents,
      gaps,
      mismatched,
    };
  }
  report({
    phase: 'complete',
    message: `Backup complete: ${samples.length} samples (${formatFileSize(blob.size)})`,
  });
  return { blob, filename, contents };
}

/**
 * Every project folder's archive. A project that cannot be read is noted in `gaps` and the others
 * are still read; when the folder cannot even be listed, all nine count as not read.
 */
async function readDeviceProjects(
  projectsFolderId: number,
  connection: BackupConnection,
  report: ProgressSink,
  control: DeviceWorkControl | undefined,
  gaps: BackupGaps,
): Promise<Map<string, Uint8Array>> {
  const tars = new Map<string, Uint8Array>();
  report({ phase: 'downloading', message: 'Step 2/3: Downloading project data...' });
  let projects;
  try {
    stopIfCancelled(control);
    projects = (await connection.listFiles(projectsFolderId)).filter(
      (e) => e.isDirectory && /^\d{2}$/.test(e.name),
    );
  } catch (error) {
    stopIfCancelled(control);
    sessionLog('warn', `[BackupOps] Could not list the projects: ${String(error)}`);
    gaps.missingProjects.push(...PROJECT_IDS);
    return tars;
  }
  for (const [index, folder] of projects.entries()) {
    report({
      phase: 'downloading',
      message: `Step 2/3: Downloading project P${folder.name}...`,
      currentItem: index + 1,
      totalItems: projects.length,
    });
    try {
      stopIfCancelled(control);
      tars.set(folder.name, (await connection.downloadFile(folder.nodeId)).data);
    } catch (error) {
      stopIfCancelled(control);
      sessionLog('warn', `[BackupOps] Could not read project P${folder.name}: ${String(error)}`);
      gaps.missingProjects.push(folder.name);
    }
  }
  return tars;
}

/** Slots the device will not let anyone delete (its read-only factory sounds). */
function readOnlySlots(device: BackupDeviceInfo): (slot: number) => boolean {
  const model = resolveDeviceModel(device.model) ?? resolveDeviceModel(device.sku);
  const max = readOnlySlotMax(model);
  return (slot) => slot >= 1 && slot <= max;
}

/**
 * What a clearing stopped at `failed` says. A delete whose answer was lost (an unplug, say) may
 * still have happened, so what is left is read back from the device; when it cannot be read,
 * the text says the failed one is not known either way.
 */
async function stoppedClearingText(
  device: BackupDeviceInfo,
  connection: BackupConnection,
  planned: DeviceFileEntry[],
  failed: DeviceFileEntry,
  deletedBefore: number,
  error: unknown,
): Promise<string> {
  const total = planned.length;
  const disconnected = isErrorOfKind(error, 'device-gone');
  const cause = disconnected
    ? `The device was disconnected while deleting ${failed.name}.`
    : `Could not delete ${failed.name} (${errorText(error)}).`;
  let listing: DeviceFileEntry[];
  try {
    listing = pcmFiles(await connection.listFiles(device.soundsFolderId));
  } catch (readError) {
    sessionLog('warn', `[BackupOps] Could not read the sounds back: ${String(readError)}`);
    const left = total - deletedBefore;
    return `${cause} ${deletedBefore} of ${total} samples were deleted before it; the device could not be read back to tell whether ${failed.name} was deleted too, so ${left - 1} or ${left} are still on the device. ${disconnected ? 'Reconnect the device' : 'Check the device'} and clear again.`;
  }
  const present = new Set(listing.map((entry) => entry.nodeId));
  const left = planned.filter((entry) => present.has(entry.nodeId)).length;
  const lead =
    !disconnected && !present.has(failed.nodeId)
      ? `Deleting ${failed.name} was not confirmed (${errorText(error)}), though the device no longer lists it.`
      : cause;
  return `${lead} ${total - left} of ${total} samples were deleted; ${left} ${left === 1 ? 'is' : 'are'} still on the device. Check the device and clear again.`;
}

/** "slot 5" or "slots 5, 9". */
const slotsText = (slots: readonly number[]) =>
  `${slots.length === 1 ? 'slot' : 'slots'} ${slots.join(', ')}`;

/**
 * Deletes every sample the device lets the user delete. Read-only factory slots are left alone
 * (deleting them can only fail); any other refusal stops the clearing. Each delete states the
 * sound the clearing read at its start: a slot recorded again on the device since is kept (a
 * copy goes to the recycle bin) and named when the clearing ends.
 */
export async function clearAllSamples(
  device: BackupDeviceInfo,
  connection: BackupConnection,
  onProgress?: ProgressSink,
  control?: DeviceWorkControl,
): Promise<number> {
  const report = onProgress ?? (() => undefined);
  report({ phase: 'preparing', message: 'Scanning samples...', currentItem: 0, totalItems: 0 });
  stopIfCancelled(control);
  const isReadOnly = readOnlySlots(device);
  const files = pcmFiles(await connection.listFiles(device.soundsFolderId)).flatMap((file) => {
    const slot = /^(\d{1,3})/.exec(file.name);
    return slot && !isReadOnly(Number(slot[1])) ? [{ file, slot: Number(slot[1]) }] : [];
  });
  if (files.length === 0) {
    report({ phase: 'complete', message: 'No samples to delete', currentItem: 0, totalItems: 0 });
    return 0;
  }
  // what the clearing deletes, as the device describes each sound now
  const seen = new Map<number, SlotRecord>();
  for (const [index, { file, slot }] of files.entries()) {
    report({
      phase: 'preparing',
      message: `Reading ${file.name}...`,
      currentItem: index + 1,
      totalItems: files.length,
    });
    stopIfCancelled(control);
    seen.set(slot, slotRecordOf(await connection.getFileMetadata(file.nodeId), file.size));
  }
  report({
    phase: 'deleting',
    message: `Deleting ${files.length} samples...`,
    currentItem: 0,
    totalItems: files.length,
  });
  let deleted = 0;
  const kept: Array<{ slot: number; binned: boolean }> = [];
  const emptied: number[] = [];
  const cancelled = () => {
    const left = files.length - deleted;
    return new CancelledWork(
      `Clearing cancelled: ${deleted} of ${files.length} samples were deleted; ${left} ${left === 1 ? 'is' : 'are'} still on the device. Clear all samples again to delete the rest.`,
      deleted,
      files.length,
    );
  };
  for (const { file, slot } of files) {
    report({
      phase: 'deleting',
      message: `Deleting ${file.name}...`,
      currentItem: deleted + kept.length + emptied.length + 1,
      totalItems: files.length,
    });
    if (wasCancelled(control)) throw cancelled();
    try {
      const result = await connection.deleteSound({
        slot,
        seen: seen.get(slot) ?? null,
        nodeId: file.nodeId,
        folder: device.soundsFolderId,
        keep: false,
        ifChanged: 'ask',
      });
      if (result.status === 'changed') {
        // emptied on the device meanwhile: free, as the clearing would have left it
        if (result.current === null) emptied.push(slot);
        else kept.push({ slot, binned: result.kept });
        continue;
      }
    } catch (error) {
      if (wasCancelled(control)) throw cancelled();
      const planned = files.map((f) => f.file);
      throw new Error(await stoppedClearingText(device, connection, planned, file, deleted, error));
    }
    deleted += 1;
  }
  const emptiedNote =
    emptied.length > 0 ? ` (${slotsText(emptied)} had been emptied on the device meanwhile)` : '';
  if (kept.length > 0)
    throw new SoundsLeftError(
      deleted,
      files.length,
      `Clearing incomplete: ${deleted} of ${files.length} samples were deleted${emptiedNote}. ${keptText(kept, 'the clearing')} Clear all samples again to delete ${kept.length === 1 ? 'it' : 'them'}.`,
      kept,
      emptiedNote,
    );
  report({ phase: 'complete', message: `Deleted ${deleted} samples${emptiedNote}` });
  return deleted;
}

/**
 * "Slot 900 holds a sound recorded on the device since the clearing began, so it was kept (a
 * copy is in the recycle bin)." A copy is claimed only for the slots whose copy was kept.
 */
function keptText(kept: ReadonlyArray<{ slot: number; binned: boolean }>, job: string): string {
  const one = kept.length === 1;
  const binned = kept.filter((k) => k.binned).map((k) => k.slot);
  const copies =
    binned.length === kept.length
      ? ` (${one ? 'a copy is' : 'copies are'} in the recycle bin)`
      : binned.length > 0
        ? ` (copies of ${slotsText(binned)} are in the recycle bin)`
        : '';
  return `${capitalised(slotsText(kept.map((k) => k.slot)))} ${one ? 'holds a sound' : 'hold sounds'} recorded on the device since ${job} began, so ${one ? 'it was' : 'they were'} kept${copies}.`;
}

const capitalised = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

/** A clearing that ended with sounds recorded on the device during it still there. */
export class SoundsLeftError extends Error {
  override name = 'SoundsLeftError';
  constructor(
    readonly deleted: number,
    readonly total: number,
    message: string,
    readonly kept: ReadonlyArray<{ slot: number; binned: boolean }>,
    /** What the clearing says of slots emptied on the device meanwhile (or nothing). */
    readonly emptiedNote: string,
  ) {
    super(message);
  }
}

/** The descriptor of the connected device: its model text and the root folders' node ids. */
export async function describeDevice(
  connection: Pick<BackupConnection, 'listFiles'>,
  identity: { product?: string | null; serial: string; sku?: string; version?: string },
): Promise<BackupDeviceInfo> {
  const root = await connection.listFiles(0);
  const folder = (name: string) =>
    root.find((e) => e.isDirectory && e.name.toLowerCase() === name)?.nodeId;
  const soundsFolderId = folder('sounds');
  if (soundsFolderId === undefined) throw new Error('Could not find sounds folder on device');
  return {
    model: identity.product || 'EP Device',
    serial: identity.serial,
    soundsFolderId,
    projectsFolderId: folder('projects'),
    sku: identity.sku,
    version: identity.version,
  };
}

/** Replaces one project's archive with an empty one; the samples stay on the device. */
export async function clearDeviceProject(
  device: BackupDeviceInfo,
  connection: BackupConnection,
  projectId: string,
  onProgress?: ProgressSink,
  control?: DeviceWorkControl,
): Promise<number> {
  const report = onProgress ?? (() => undefined);
  if (device.projectsFolderId === undefined) throw new Error('Projects folder not found on device');
  report({
    phase: 'preparing',
    message: 'Preparing to clear project...',
    currentItem: 0,
    totalItems: 1,
  });
  stopIfCancelled(control);
  const listing = await connection.listFiles(device.projectsFolderId);
  const folder = listing.find((e) => e.isDirectory && e.name === projectId);
  if (!folder) {
    console.warn(`[ClearProject] Project ${projectId} not found in:`, listing);
    throw new Error(`Project ${projectId} not found`);
  }
  report({ phase: 'clearing', message: 'Clearing project pads...', currentItem: 1, totalItems: 1 });
  stopIfCancelled(control);
  await connection.writeProject(
    buildEmptyProjectTar(),
    projectId,
    device.projectsFolderId,
    folder.nodeId,
  );
  report({ phase: 'complete', message: `Cleared project ${projectId}` });
  return EMPTY_PROJECT_PADS;
}

/** "3 of 9 projects were cleared (P01, P02, P03); the other 6 were not". */
function projectsClearedText(cleared: string[]): string {
  const total = PROJECT_IDS.length;
  const named = cleared.length > 0 ? ` (${cleared.map((id) => `P${id}`).join(', ')})` : '';
  return `${cleared.length} of ${total} projects were cleared${named}; the other ${total - cleared.length} were not`;
}

/** A project clearing stopped by a cancel, with the projects it cleared before. */
class ProjectsClearingCancelled extends CancelledWork {
  constructor(
    readonly cleared: string[],
    failed: number,
  ) {
    super(
      `Clearing cancelled: ${projectsClearedText(cleared)}${failed > 0 ? ` (${failed} could not be cleared)` : ''}. Clear all projects again to clear the rest.`,
      cleared.length,
      PROJECT_IDS.length,
    );
  }
}

const projectsCancelled = (cleared: string[], failed: number) =>
  new ProjectsClearingCancelled(cleared, failed);

export async function clearAllProjectsOnDevice(
  device: BackupDeviceInfo,
  connection: BackupConnection,
  onProgress?: ProgressSink,
  control?: DeviceWorkControl,
): Promise<number> {
  const report = onProgress ?? (() => undefined);
  if (device.projectsFolderId === undefined) throw new Error('Projects folder not found on device');
  let pads = 0;
  const failed: Array<{ id: string; reason: string }> = [];
  const cleared: string[] = [];
  for (const [index, id] of PROJECT_IDS.entries()) {
    report({
      phase: 'clearing',
      message: `Clearing project ${id}...`,
      currentItem: index + 1,
      totalItems: PROJECT_IDS.length,
    });
    try {
      pads += await clearDeviceProject(device, connection, id, undefined, control);
      cleared.push(id);
    } catch (error) {
      if (wasCancelled(control)) throw projectsCancelled(cleared, failed.length);
      console.error(`[ClearAllProjects] Failed to clear project ${id}:`, error);
      failed.push({ id, reason: errorText(error) });
    }
  }
  if (wasCancelled(control)) throw projectsCancelled(cleared, failed.length);
  if (failed.length > 0) {
    throw new Error(
      `Could not clear ${failed.length === 1 ? 'project' : 'projects'} ${failed.map((f) => `P${f.id} (${f.reason})`).join(', ')}. ${cleared.length} of ${PROJECT_IDS.length} projects were cleared (${pads} pads). Check the device and clear again.`,
    );
  }
  report({ phase: 'complete', message: `Cleared all projects: ${pads} pads cleared` });
  return pads;
}

export async function factoryResetDevice(
  device: BackupDeviceInfo,
  connection: BackupConnection,
  onProgress?: ProgressSink,
  control?: DeviceWorkControl,
): Promise<{ samplesDeleted: number; padsDeleted: number }> {
  const report = onProgress ?? (() => undefined);
  report({ phase: 'preparing', message: 'Starting factory reset...' });
  report({
    phase: 'deleting',
    message: 'Step 1/2: Clearing all samples...',
    currentItem: 1,
    totalItems: 2,
  });
  let samplesDeleted: number;
  let left: SoundsLeftError | null = null;
  try {
    samplesDeleted = await clearAllSamples(device, connection, undefined, control);
  } catch (error) {
    if (!(error instanceof SoundsLeftError)) {
      if (error instanceof CancelledWork) {
        const still = error.total - error.done;
        throw new CancelledWork(
          `Factory reset cancelled: ${error.done} of ${error.total} samples were deleted; ${still} ${still === 1 ? 'is' : 'are'} still on the device. The projects were not cleared. Run the factory reset again to finish it.`,
          error.done,
          error.total,
        );
      }
      stopIfCancelled(control);
      throw new Error(`${errorText(error)} The projects were not cleared.`);
    }
    // the take is the musician's: the projects are cleared all the same, and it is said
    left = error;
    samplesDeleted = error.deleted;
  }
  report({
    phase: 'clearing',
    message: 'Step 2/2: Clearing all projects...',
    currentItem: 2,
    totalItems: 2,
  });
  let padsDeleted: number;
  try {
    padsDeleted = await clearAllProjectsOnDevice(device, connection, undefined, control);
  } catch (error) {
    if (error instanceof ProjectsClearingCancelled) {
      const cleared = projectsClearedText(error.cleared);
      throw new CancelledWork(
        `Factory reset cancelled: all ${samplesDeleted} samples were deleted, and ${cleared}. Run the factory reset again to finish it.`,
        error.done,
        error.total,
      );
    }
    stopIfCancelled(control);
    throw new Error(`All ${samplesDeleted} samples were deleted. ${errorText(error)}`);
  }
  if (left)
    throw new Error(
      `Factory reset incomplete: ${samplesDeleted} samples and ${padsDeleted} pads deleted${left.emptiedNote}. ${keptText(left.kept, 'the factory reset')} Run the factory reset again to delete ${left.kept.length === 1 ? 'it' : 'them'}.`,
    );
  report({
    phase: 'complete',
    message: `Factory reset complete: ${samplesDeleted} samples and ${padsDeleted} pads deleted`,
  });
  return { samplesDeleted, padsDeleted };
}
