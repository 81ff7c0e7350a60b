// Backups of device projects: the sample slots a project's pads use, one project with its
// samples as a ".ppak", and every project with samples as a ZIP of ".ppak" files.
import { errorText, sessionLog, zipBytes, type ZipEntry } from '../../core';
import { createBackupArchive, formatFileSize, generateBackupFilename } from '../../project-codec';
import { cleanFileNamePart, utcDate } from '../../project-codec';
import { BACKUP_ZIP_LEVEL } from '../../project-codec';
import {
  stopIfCancelled,
  type BackupConnection,
  type BackupDeviceInfo,
  type DeviceWorkControl,
  type ProgressSink,
} from './backupConnection';
import { readDeviceSamples, sampleFilesBySlot } from './readDeviceSample';

/** The ZIP holding one ".ppak" per project of the device. */
export function generateProjectsArchiveFilename(model: string, serial: string): string {
  return `${cleanFileNamePart(model)}_${cleanFileNamePart(serial)}_${utcDate()}_projects.zip`;
}

export const PROJECT_IDS = ['01', '02', '03', '04', '05', '06', '07', '08', '09'] as const;

/**
 * The sample slots a device project's pads play, sorted. Pads name their sound by the node id
 * of its file ("sym"), so the sounds folder maps node ids back to slots.
 */
export async function findProjectSampleSlots(
  connection: BackupConnection,
  projectsFolderId: number,
  projectId: string,
  soundsFolderId: number,
  control?: DeviceWorkControl,
): Promise<number[]> {
  stopIfCancelled(control);
  const project = (await connection.listFiles(projectsFolderId)).find(
    (e) => e.isDirectory && e.name === projectId,
  );
  if (!project) {
    throw new Error(
      `Project ${projectId} not found on device (looking for folder "${projectId}" in projects)`,
    );
  }
  stopIfCancelled(control);
  const slotByNode = new Map(
    sampleFilesBySlot(await connection.listFiles(soundsFolderId), 'BackupOps').map((f) => [
      f.entry.nodeId,
      f.slot,
    ]),
  );
  stopIfCancelled(control);
  const inside = (await connection.listFiles(project.nodeId)).filter((e) => e.isDirectory);
  const padsRoot =
    inside.find((e) => e.name.toLowerCase() === 'groups') ??
    inside.find((e) => e.name.toLowerCase() === 'pads');
  if (!padsRoot) return [];
  const nodeIds = new Set<number>();
  stopIfCancelled(control);
  for (const group of (await connection.listFiles(padsRoot.nodeId)).filter((e) => e.isDirectory)) {
    stopIfCancelled(control);
    for (const pad of await connection.listFiles(group.nodeId)) {
      if (pad.isDirectory) continue;
      stopIfCancelled(control);
      try {
        const sym = Number((await connection.getFileMetadata(pad.nodeId))?.sym);
        if (Number.isFinite(sym) && sym > 0) nodeIds.add(sym);
      } catch {
        // A pad whose record cannot be read names no sound we could back up.
      }
    }
  }
  const slots = new Set<number>();
  for (const nodeId of nodeIds) {
    const slot = slotByNode.get(nodeId);
    if (slot === undefined)
      sessionLog('warn', `[BackupOps] Could not find slot for node ID ${nodeId}`);
    else slots.add(slot);
  }
  return [...slots].sort((a, b) => a - b);
}

function compressing(report: ProgressSink, prefix: string) {
  return (percent: number) =>
    report({
      phase: 'archiving',
      message: `${prefix}Compressing backup archive...`,
      currentItem: Math.round(percent),
      totalItems: 100,
    });
}

export async function backupProjectWithSamples(
  device: BackupDeviceInfo,
  connection: BackupConnection,
  projectId: string,
  slots: number[],
  onProgress?: ProgressSink,
  control?: DeviceWorkControl,
): Promise<{ blob: Blob; filename: string }> {
  const report = onProgress ?? (() => undefined);
  if (slots.length === 0) throw new Error('No samples specified for project backup');
  report({ phase: 'preparing', message: `Preparing project ${projectId} backup...` });
  stopIfCancelled(control);
  const wanted = new Set(slots);
  const files = sampleFilesBySlot(
    await connection.listFiles(device.soundsFolderId),
    'BackupOps',
  ).filter((f) => wanted.has(f.slot));
  if (files.length === 0) throw new Error('None of the specified samples exist on the device');
  report({
    phase: 'downloading',
    message: `Step 1/3: Preparing ${files.length} samples...`,
    currentItem: 0,
    totalItems: files.length + 1,
  });
  const samples = await readDeviceSamples(connection, device.serial, files, control, (step) =>
    report({
      phase: 'downloading',
      message: `Step 1/3: ${step.message}`,
      currentItem: step.index + 1,
      totalItems: files.length + 1,
    }),
  );
  report({
    phase: 'downloading',
    message: `Step 2/3: Downloading project P${projectId} data...`,
    currentItem: files.length,
    totalItems: files.length + 1,
  });
  // A project backup without its project would restore nothing of it: a failed read fails it.
  const projectTars = new Map<string, Uint8Array>();
  if (device.projectsFolderId !== undefined) {
    try {
      stopIfCancelled(control);
      const folder = (await connection.listFiles(device.projectsFolderId)).find(
        (e) => e.isDirectory && e.name === projectId,
      );
      if (!folder) throw new Error(`there is no folder ${projectId}`);
      stopIfCancelled(control);
      const { data } = await connection.downloadFile(folder.nodeId);
      projectTars.set(projectId.padStart(2, '0'), data);
    } catch (error) {
      stopIfCancelled(control);
      sessionLog(
        'warn',
        `[BackupOps] Failed to download project directory as tar: ${String(error)}`,
      );
      throw new Error(
        `Could not read project P${projectId} from the device (${errorText(error)}). Nothing was saved: check the device and back up again.`,
      );
    }
  }
  report({ phase: 'archiving', message: 'Step 3/3: Creating backup archive...' });
  stopIfCancelled(control);
  const blob = await createBackupArchive(
    {
      type: 'project',
      projectId,
      deviceModel: device.model,
      deviceSerial: device.serial,
      deviceSku: device.sku,
      deviceVersion: device.version,
      samples,
      projectTars,
    },
    compressing(report, 'Step 3/3: '),
  );
  const filename = generateBackupFilename(device.model, device.serial, 'project', projectId);
  report({
    phase: 'complete',
    message: `Backup complete: ${samples.length} samples (${formatFileSize(blob.size)})`,
  });
  return { blob, filename };
}

/** Every project that uses samples, each as its own ".ppak", in one ZIP. */
export async function backupAllProjects(
  device: BackupDeviceInfo,
  connection: BackupConnection,
  onProgress?: ProgressSink,
  control?: DeviceWorkControl,
): Promise<{
  blob: Blob;
  filename: string;
  projectCount: number;
  /** Projects that could not be backed up, with the reason; the ZIP holds the others. */
  failed: Array<{ id: string; reason: string }>;
}> {
  const report = onProgress ?? (() => undefined);
  const projectsFolderId = device.projectsFolderId;
  if (projectsFolderId === undefined) throw new Error('Projects folder not found on device');
  report({ phase: 'preparing', message: 'Preparing to backup all projects...' });
  const members: ZipEntry[] = [];
  const failed: Array<{ id: string; reason: string }> = [];
  for (const [index, id] of PROJECT_IDS.entries()) {
    report({
      phase: 'downloading',
      message: `Backing up project P${id}...`,
      currentItem: index + 1,
      totalItems: PROJECT_IDS.length,
    });
    try {
      const slots = await findProjectSampleSlots(
        connection,
        projectsFolderId,
        id,
        device.soundsFolderId,
        control,
      );
      if (slots.length === 0) continue;
      const { blob, filename } = await backupProjectWithSamples(
        device,
        connection,
        id,
        slots,
        (progress) => report({ ...progress, message: `P${id}: ${progress.message}` }),
        control,
      );
      members.push({ name: filename, data: new Uint8Array(await blob.arrayBuffer()) });
    } catch (error) {
      stopIfCancelled(control);
      sessionLog('warn', `[BackupAllProjects] Failed to backup project P${id}: ${String(error)}`);
      failed.push({ id, reason: errorText(error) });
    }
  }
  report({ phase: 'archiving', message: 'Creating projects archive...' });
  stopIfCancelled(control);
  const zip = zipBytes(members, { level: BACKUP_ZIP_LEVEL });
  report({
    phase: 'complete',
    message: failed.length
      ? `Projects backup incomplete: ${members.length} projects backed up, ${failed.map((f) => `P${f.id}`).join(', ')} could not be read`
      : `Projects backup complete: ${members.length} projects backed up`,
  });
  return {
    blob: new Blob([zip as BlobPart], { type: 'application/zip' }),
    filename: generateProjectsArchiveFilename(device.model, device.serial),
    projectCount: members.length,
    failed,
  };
}
