// Loading a set onto the device slot by slot, and backing a set up as one ZIP of project
// backups. Members deleted from the library are skipped without leaving a gap on the device.
import { logEvent, zipBytes, type ZipEntry, errorText } from '../../core';
import type { DeviceModelId } from '../../device';
import { buildProjectPpak } from '../archive/projectPpak';
import { sanitizeFileStem } from '../archive/fileStem';
import type { ProjectDeviceConnection } from '../../project-codec';
import { pushProjectToDevice, type PushOptions } from '../device/pushProject';
import { getProject, getProjectMetadata } from '../../library';
import { getProjectSet, setsLog } from './projectSetStore';

export interface LoadSetOptions {
  onProgress?: (percent: number) => void;
  confirmOverwrite?: PushOptions['confirmOverwrite'];
  targetDeviceModel?: DeviceModelId | null;
  deviceSerial?: string | null;
  /** Waits between uploads (tests pass a recorder). */
  sleep?: PushOptions['sleep'];
}

export interface LoadSetResult {
  pushed: number;
  skippedMissing: number;
  lastSlot: string | null;
}

/**
 * A set load that stopped part-way: which device projects already hold the set's projects,
 * which one failed and why, and which still hold what they held before.
 */
export class SetLoadError extends Error {
  constructor(
    readonly written: string[],
    readonly failed: string,
    readonly notWritten: string[],
    readonly failure: unknown,
  ) {
    const reason = errorText(failure);
    const list = (slots: string[]) => slots.join(', ');
    super(
      [
        `${failed} could not be written: ${reason}`,
        written.length > 0
          ? `${list(written)} ${written.length === 1 ? 'was' : 'were'} already replaced with the set's ${written.length === 1 ? 'project' : 'projects'}.`
          : 'No project on the device was replaced.',
        `${list([failed, ...notWritten])} still ${notWritten.length === 0 ? 'holds its' : 'hold their'} old ${notWritten.length === 0 ? 'project' : 'projects'}.`,
      ].join('  '),
    );
    this.name = 'SetLoadError';
  }
}

const slotName = (index: number) => `P${String(index + 1).padStart(2, '0')}`;

export async function loadProjectSetToDevice(
  setId: string,
  connection: ProjectDeviceConnection,
  options: LoadSetOptions = {},
): Promise<LoadSetResult> {
  const set = await getProjectSet(setId);
  if (!set) throw new Error(`Project set ${setId} not found`);
  const present: string[] = [];
  for (const id of set.projectIds) if (await getProjectMetadata(id)) present.push(id);
  const skippedMissing = set.projectIds.length - present.length;
  if (present.length === 0) {
    throw new Error(
      'This set has no loadable projects (all members are missing from the library).',
    );
  }
  let lastSlot: string | null = null;
  const written: string[] = [];
  for (const [index, id] of present.entries()) {
    const slot = slotName(index);
    try {
      await pushProjectToDevice(
        id,
        slot,
        connection,
        (percent) => options.onProgress?.((index * 100 + percent) / present.length),
        {
          confirmOverwrite: options.confirmOverwrite,
          targetModel: options.targetDeviceModel ?? null,
          deviceSerial: options.deviceSerial ?? null,
          ...(options.sleep ? { sleep: options.sleep } : {}),
        },
      );
    } catch (error) {
      throw new SetLoadError(
        written,
        slot,
        present.slice(index + 1).map((_, i) => slotName(index + 1 + i)),
        error,
      );
    }
    written.push(slot);
    lastSlot = slot;
  }
  void logEvent('project_set_pushed', {
    setId,
    deviceModel: options.targetDeviceModel ?? null,
    projectCount: present.length,
  });
  setsLog(
    'info',
    `Loaded set ${setId}: ${present.length} projects (${skippedMissing} missing skipped)`,
  );
  return { pushed: present.length, skippedMissing, lastSlot };
}

export interface SetBackup {
  blob: Blob;
  filename: string;
  projectCount: number;
  skippedMissing: number;
}

export async function backupProjectSet(setId: string): Promise<SetBackup> {
  const set = await getProjectSet(setId);
  if (!set) throw new Error(`Project set ${setId} not found`);
  const members: ZipEntry[] = [];
  let skippedMissing = 0;
  for (const [index, id] of set.projectIds.entries()) {
    const record = await getProject(id);
    if (!record || record.tarData.length === 0) {
      skippedMissing += 1;
      continue;
    }
    const name = sanitizeFileStem(record.name) || `Project ${index + 1}`;
    members.push({ name: `${slotName(index)} ${name}.ppak`, data: buildProjectPpak(record) });
  }
  if (members.length === 0) {
    throw new Error(
      'This set has no backable projects (all members are missing from the library).',
    );
  }
  const filename = `${sanitizeFileStem(set.name) || 'project-set'} (Set).zip`;
  const bytes = zipBytes(members);
  setsLog(
    'info',
    `Backed up set ${setId}: ${members.length} projects (${skippedMissing} missing skipped)`,
  );
  return {
    blob: new Blob([bytes as BlobPart], { type: 'application/zip' }),
    filename,
    projectCount: members.length,
    skippedMissing,
  };
}
