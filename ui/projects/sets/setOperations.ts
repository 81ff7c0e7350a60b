// Loading a set onto the device slot by slot, and backing a set up as one ZIP of project
// backups. Members deleted from the library are skipped without leaving a gap on the device;
// what each project's pads will play that is not the project's own sound is found before the
// first write (`checkSetSounds`) and said with the result.
import { logEvent, zipBytes, type ZipEntry, errorText } from '../../core';
import type { DeviceModelId } from '../../device';
import { buildProjectPpak } from '../archive/projectPpak';
import { sanitizeFileStem } from '../archive/fileStem';
import type { ProjectDeviceConnection } from '../../project-codec';
import {
  assertLibraryCopyWhole,
  pushProjectToDevice,
  pushWarningNotice,
  surveyProjectSounds,
  type PushOptions,
} from '../device/pushProject';
import { noSoundsToAskAbout, type ProjectSoundCheck } from '../device/soundCheck';
import { projectValuesRefusal } from '../device/projectValues';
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

/** A project of a loaded set whose pads do not all play its own sounds, and what it says. */
export interface SetLoadWarning {
  slot: string;
  projectName: string;
  message: string;
}

export interface LoadSetResult {
  pushed: number;
  skippedMissing: number;
  lastSlot: string | null;
  /** Projects whose pads play what the device held, or may be silent; empty for a clean load. */
  warnings: SetLoadWarning[];
}

/** What one project of a set would meet on the device, with the slot it goes to. */
export interface SetSoundCheck {
  slot: string;
  projectName: string;
  check: ProjectSoundCheck;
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

/** The set's members still in the library, in set order. */
async function presentMembers(setId: string) {
  const set = await getProjectSet(setId);
  if (!set) throw new Error(`Project set ${setId} not found`);
  const present: Array<{ id: string; name: string }> = [];
  for (const id of set.projectIds) {
    const record = await getProjectMetadata(id);
    if (record) present.push({ id, name: record.name });
  }
  return { set, present };
}

/**
 * Reads, without writing anything, what each project of the set would meet on the device: the
 * sounds the library lacks and the slots holding another sound. Only the projects with something
 * to say are listed, in the order they load.
 */
export async function checkSetSounds(
  setId: string,
  connection: ProjectDeviceConnection,
  options: Pick<LoadSetOptions, 'targetDeviceModel' | 'deviceSerial'> = {},
): Promise<SetSoundCheck[]> {
  const { present } = await presentMembers(setId);
  const checks: SetSoundCheck[] = [];
  for (const [index, member] of present.entries()) {
    const check = await surveyProjectSounds(member.id, connection, {
      targetModel: options.targetDeviceModel ?? null,
      deviceSerial: options.deviceSerial ?? null,
    });
    if (!noSoundsToAskAbout(check))
      checks.push({ slot: slotName(index), projectName: member.name, check });
  }
  return checks;
}

export async function loadProjectSetToDevice(
  setId: string,
  connection: ProjectDeviceConnection,
  options: LoadSetOptions = {},
): Promise<LoadSetResult> {
  const { set, present } = await presentMembers(setId);
  const skippedMissing = set.projectIds.length - present.length;
  if (present.length === 0) {
    throw new Error(
      'This set has no loadable projects (all members are missing from the library).',
    );
  }
  // every member's copy, and against what the device takes, before the first write of the first
  const members = await Promise.all(present.map(({ id }) => getProject(id)));
  for (const record of members) if (record) assertLibraryCopyWhole(record);
  const refusal = projectValuesRefusal(
    members.flatMap((record, index) => (record ? [{ record, project: index + 1 }] : [])),
    options.targetDeviceModel ?? null,
  );
  if (refusal) throw new Error(refusal);
  let lastSlot: string | null = null;
  const written: string[] = [];
  const warnings: SetLoadWarning[] = [];
  for (const [index, { id, name }] of present.entries()) {
    const slot = slotName(index);
    try {
      const pushed = await pushProjectToDevice(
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
      const notice = pushWarningNotice(pushed);
      if (notice) warnings.push({ slot, projectName: name, message: notice.message });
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
  return { pushed: present.length, skippedMissing, lastSlot, warnings };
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
