// Reading the device for backups and clearing it: full backup and sample clearing. Every
// device request is preceded by a cancel check, so a cancelled operation stops between requests.
import { sessionLog } from '../../core';
import { readOnlySlotMax, resolveDeviceModel } from '../../device';
import {
  createBackupArchive,
  formatFileSize,
  generateBackupFilename,
} from '../archive/backupArchive';
import {
  stopIfCancelled,
  type BackupConnection,
  type BackupDeviceInfo,
  type DeviceWorkControl,
  type ProgressSink,
} from './backupConnection';
import { EMPTY_PROJECT_PADS, buildEmptyProjectTar } from './emptyProjectTar';
import { pcmFiles, readDeviceSamples, sampleFilesBySlot } from './readDeviceSample';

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

export async function backupFullDevice(
  device: BackupDeviceInfo,
  connection: BackupConnection,
  onProgress?: ProgressSink,
  control?: DeviceWorkControl,
): Promise<{ blob: Blob; filename: string }> {
  const report = onProgress ?? (() => undefined);
  report({ phase: 'preparing', message: 'Scanning device samples...' });
  const files = await listDeviceSamples(device, connection, control, 'BackupOps');
  const totalBytes = files.reduce((sum, f) => sum + f.entry.size, 0);
  report({
    phase: 'downloading',
    message: `Step 1/3: Preparing ${files.length} samples...`,
    currentItem: 0,
    totalItems: files.length,
    bytesProcessed: 0,
    totalBytes,
  });
  const samples = await readDeviceSamples(connection, device.serial, files, control, (step) =>
    report({
      phase: 'downloading',
      message: `Step 1/3: ${step.message}`,
      currentItem: step.index + 1,
      totalItems: files.length,
      bytesProcessed: step.bytesProcessed,
      totalBytes,
    }),
  );
  const projectTars = new Map<string, Uint8Array>();
  if (device.projectsFolderId !== undefined) {
    report({ phase: 'downloading', message: 'Step 2/3: Downloading project data...' });
    try {
      stopIfCancelled(control);
      const projects = (await connection.listFiles(device.projectsFolderId)).filter(
        (e) => e.isDirectory && /^\d{2}$/.test(e.name),
      );
      for (const [index, folder] of projects.entries()) {
        report({
          phase: 'downloading',
          message: `Step 2/3: Downloading project P${folder.name}...`,
          currentItem: index + 1,
          totalItems: projects.length,
        });
        stopIfCancelled(control);
        projectTars.set(folder.name, (await connection.downloadFile(folder.nodeId)).data);
      }
    } catch (error) {
      stopIfCancelled(control);
      sessionLog(
        'warn',
        `[BackupOps] Failed to download projects, continuing without them: ${String(error)}`,
      );
    }
  }
  report({ phase: 'archiving', message: 'Step 3/3: Creating backup archive...' });
  stopIfCancelled(control);
  const blob = await createBackupArchive(
    {
      type: 'full',
      deviceModel: device.model,
      deviceSerial: device.serial,
      deviceSku: device.sku,
      deviceVersion: device.version,
      samples,
      projectTars,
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
  report({
    phase: 'complete',
    message: `Backup complete: ${samples.length} samples (${formatFileSize(blob.size)})`,
  });
  return { blob, filename };
}

/** Slots the device will not let anyone delete (its read-only factory sounds). */
function readOnlySlots(device: BackupDeviceInfo): (slot: number) => boolean {
  const model = resolveDeviceModel(device.model) ?? resolveDeviceModel(device.sku);
  const max = readOnlySlotMax(model);
  return (slot) => slot >= 1 && slot <= max;
}

/**
 * Deletes every sample the device lets the user delete. Read-only factory slots are left alone
 * (deleting them can only fail); any other refusal stops the clearing.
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
  const files = pcmFiles(await connection.listFiles(device.soundsFolderId)).filter((f) => {
    const slot = /^(\d{1,3})/.exec(f.name);
    return !(slot && isReadOnly(Number(slot[1])));
  });
  if (files.length === 0) {
    report({ phase: 'complete', message: 'No samples to delete' });
    return 0;
  }
  report({
    phase: 'deleting',
    message: `Deleting ${files.length} samples...`,
    currentItem: 0,
    totalItems: files.length,
  });
  let deleted = 0;
  for (const file of files) {
    report({
      phase: 'deleting',
      message: `Deleting ${file.name}...`,
      currentItem: deleted + 1,
      totalItems: files.length,
    });
    stopIfCancelled(control);
    await connection.deleteFile(file.nodeId);
    deleted += 1;
  }
  report({ phase: 'complete', message: `Deleted ${deleted} samples` });
  return deleted;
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
  await connection.uploadRawFile(
    buildEmptyProjectTar(),
    projectId,
    device.projectsFolderId,
    folder.nodeId,
    undefined,
    true,
  );
  report({ phase: 'complete', message: `Cleared project ${projectId}` });
  return EMPTY_PROJECT_PADS;
}

export async function clearAllProjectsOnDevice(
  device: BackupDeviceInfo,
  connection: BackupConnection,
  onProgress?: ProgressSink,
  control?: DeviceWorkControl,
): Promise<number> {
  const report = onProgress ?? (() => undefined);
  if (device.projectsFolderId === undefined) throw new Error('Projects folder not found on device');
  let pads = 0;
  for (let n = 1; n <= 9; n++) {
    const id = String(n).padStart(2, '0');
    report({
      phase: 'clearing',
      message: `Clearing project ${id}...`,
      currentItem: n,
      totalItems: 9,
    });
    try {
      pads += await clearDeviceProject(device, connection, id, undefined, control);
    } catch (error) {
      stopIfCancelled(control);
      console.error(`[ClearAllProjects] Failed to clear project ${id}:`, error);
    }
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
  const samplesDeleted = await clearAllSamples(device, connection, undefined, control);
  report({
    phase: 'clearing',
    message: 'Step 2/2: Clearing all projects...',
    currentItem: 2,
    totalItems: 2,
  });
  const padsDeleted = await clearAllProjectsOnDevice(device, connection, undefined, control);
  report({
    phase: 'complete',
    message: `Factory reset complete: ${samplesDeleted} samples and ${padsDeleted} pads deleted`,
  });
  return { samplesDeleted, padsDeleted };
}
