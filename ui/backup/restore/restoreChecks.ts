// What is checked about a backup before a restore writes anything: members contesting one slot
// (refused when the backup is loaded), damaged members (project tars among them), members its
// manifest names but the archive lacks, content the connected model cannot take, settings it does
// not hold, and loop points the device will not accept back.
import { getModelSpec, resolveDeviceModel, type SampleMetadata } from '../../device';
import { checkProjectArchive, settingsNotKeptOf, type SettingsNotKept } from '../../project-codec';
import { parseBackupArchive } from '../archive/BackupArchive';
import type {
  ArchiveReadStats,
  BackupGaps,
  DamagedMember,
  ParsedBackup,
  ParseOptions,
} from '../archive/backupTypes';
import type { BackupDeviceInfo } from '../operations/backupConnection';
import { joinAnd } from '../operations/backupGaps';
import { errorText } from '../../core';

/** What the preview shows and the restore checks before its first write. */
export interface RestoreChecks {
  /** Sound slots the manifest lists that have no member in the archive. */
  missingSounds: number[];
  /** Project ids the manifest lists that have no member in the archive. */
  missingProjects: string[];
  /** What the device could not give when the backup was made (a partial backup). */
  partial?: BackupGaps;
  /** Why the connected device cannot take this backup; empty when it can. */
  incompatible: string[];
  /** The model text of the device the checks were made against. */
  deviceModel: string;
  /** Damaged members; the restore writes the rest only with `restoreWithoutDamaged`. */
  damaged: DamagedMember[];
  /** Sounds whose settings the backup holds only in part, or not at all (no manifest entry). */
  settingsNotKept: SettingsNotKept;
}

/** Members the manifest names that the archive lacks; damaged ones are told apart, not here. */
export function findMissingMembers(backup: ParsedBackup): {
  missingSounds: number[];
  missingProjects: string[];
} {
  const damaged = backup.damaged ?? [];
  const damagedSlots = new Set(damaged.map((d) => d.slot));
  const damagedProjects = new Set(damaged.map((d) => d.projectId));
  const missingSounds = [
    ...new Set(
      backup.manifest.sounds
        .map((s) => s.slot)
        .filter((s) => !backup.samples.has(s) && !damagedSlots.has(s)),
    ),
  ].sort((a, b) => a - b);
  const listed = Array.isArray(backup.manifest.projects) ? backup.manifest.projects : [];
  const missingProjects = listed.filter(
    (id) => !backup.projects.has(id) && !damagedProjects.has(id),
  );
  return { missingSounds, missingProjects };
}

const lowerFirst = (text: string) => text.charAt(0).toLowerCase() + text.slice(1);

/**
 * Project tars the device could not read, found the way the project library's import refuses
 * them: a damaged header, a cut-off or foreign file, a tar without any project member.
 */
export function findDamagedProjects(backup: ParsedBackup): DamagedMember[] {
  const damaged: DamagedMember[] = [];
  for (const [projectId, tar] of backup.projects) {
    try {
      checkProjectArchive(tar);
    } catch (error) {
      const member = backup.projectPaths?.get(projectId) ?? `/projects/P${projectId}.tar`;
      const why = errorText(error).replace(/\.$/, '');
      damaged.push({
        member,
        what: `${member} is not a project the device can read (${lowerFirst(why)})`,
        projectId,
      });
    }
  }
  return damaged;
}

/** The backup less its damaged members: what "restore everything else" writes. */
export function withoutDamaged(backup: ParsedBackup, damaged: DamagedMember[]): ParsedBackup {
  const projects = new Map(backup.projects);
  const samples = new Map(backup.samples);
  for (const fault of damaged) {
    if (fault.projectId !== undefined) projects.delete(fault.projectId);
    if (fault.slot !== undefined) samples.delete(fault.slot);
  }
  return { ...backup, projects, samples, damaged };
}

/** "the sounds for slots 4, 7 and project P03" */
export function describeMissingMembers(missing: {
  missingSounds: number[];
  missingProjects: string[];
}): string {
  const parts: string[] = [];
  const sounds = missing.missingSounds;
  if (sounds.length > 0)
    parts.push(
      `the ${sounds.length === 1 ? 'sound for slot' : 'sounds for slots'} ${sounds.join(', ')}`,
    );
  const projects = missing.missingProjects;
  if (projects.length > 0)
    parts.push(
      `${projects.length === 1 ? 'project' : 'projects'} ${projects.map((p) => `P${p}`).join(', ')}`,
    );
  return joinAnd(parts);
}

/**
 * The backup a restore loads: refused, before any member is read, when more than one member
 * claims a slot or project (the reader keeps one member per slot, so the others would be left
 * out without a word).
 */
export function loadBackupForRestore(
  blob: Blob,
  stats?: ArchiveReadStats,
  options: ParseOptions = {},
): Promise<ParsedBackup> {
  return parseBackupArchive(blob, stats, { ...options, refuseContested: true });
}

/** Play modes every model plays; others (the looping mode) belong to some models only. */
const EVERY_MODEL_PLAYMODES = ['oneshot', 'key', 'legato'];

const isMultisample = (metadata: SampleMetadata | null) =>
  metadata?.['sample.mode'] === 'multi' ||
  (Array.isArray(metadata?.regions) && metadata.regions.length > 0);

/**
 * Why the connected device cannot take this backup: sounds in a play mode it lacks, multisamples
 * on a model without them, projects made on another model (their files have another layout).
 * Unknown models are not judged.
 */
export function findIncompatibilities(backup: ParsedBackup, device: BackupDeviceInfo): string[] {
  const target = resolveDeviceModel(device.model) ?? resolveDeviceModel(device.sku);
  if (!target) return [];
  const limits = getModelSpec(target);
  const problems: string[] = [];
  const byMode = new Map<string, number[]>();
  const multis: number[] = [];
  for (const [slot, sample] of backup.samples) {
    const mode = sample.metadata?.['sound.playmode'];
    if (
      typeof mode === 'string' &&
      !EVERY_MODEL_PLAYMODES.includes(mode) &&
      !(limits.supportedUploadPlaymodes as readonly string[]).includes(mode)
    )
      byMode.set(mode, [...(byMode.get(mode) ?? []), slot]);
    if (isMultisample(sample.metadata) && !limits.supportsTnge) multis.push(slot);
  }
  const slotList = (slots: number[]) =>
    `${slots.length === 1 ? 'slot' : 'slots'} ${slots.sort((a, b) => a - b).join(', ')}`;
  for (const [mode, slots] of byMode)
    problems.push(`the ${target} has no "${mode}" play mode (${slotList(slots)})`);
  if (multis.length > 0) problems.push(`the ${target} plays no multisamples (${slotList(multis)})`);
  const source =
    resolveDeviceModel(backup.manifest.deviceModel) ?? resolveDeviceModel(backup.meta?.device_sku);
  if (source && source !== target && backup.projects.size > 0)
    problems.push(
      `its projects were made on an ${source}, whose project files do not fit the ${target}`,
    );
  return problems;
}

/** The sentence the preview and a refused restore show for an incompatible backup. */
export function incompatibleText(problems: string[], deviceModel: string): string {
  return `This backup cannot be restored to this ${deviceModel}: ${problems.join('; ')}. Nothing was changed. Restore a backup made on this model, or import this one into the Project Library and push its projects from there.`;
}

export function runRestoreChecks(backup: ParsedBackup, device: BackupDeviceInfo): RestoreChecks {
  const found = findDamagedProjects(backup);
  const known = backup.damaged ?? [];
  return {
    ...findMissingMembers(backup),
    ...(backup.manifest.partial ? { partial: backup.manifest.partial } : {}),
    incompatible: findIncompatibilities(backup, device),
    deviceModel: device.model,
    damaged: [...known, ...found.filter((f) => !known.some((k) => k.member === f.member))],
    settingsNotKept: settingsNotKeptOf(backup.samples),
  };
}

/** Whether a backup sample carries loop points, which the device computes and never takes back. */
export { hasLoopPoints } from '../../device';
