// What is checked about a backup before a restore writes anything: members contesting one slot
// (refused when the backup is loaded), damaged members (project tars among them), members its
// manifest names but the archive lacks, content the connected model cannot take, settings it does
// not hold, and loop points the device will not accept back.
import { getModelSpec, resolveDeviceModel, type SampleMetadata } from '../../device';
import {
  allDamaged,
  findMissingMembers,
  settingsNotKeptOf,
  withoutDamaged,
  type BackupGaps,
  type DamagedMember,
  type ParsedBackup,
  type SettingsNotKept,
  type UncheckedMembers,
} from '../../project-codec';
import type { BackupDeviceInfo } from '../operations/backupConnection';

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
  /**
   * Sounds and projects no checksum recorded on the device vouches for (an older backup, an
   * export of what the library never checked): they cannot be checked, and the preview and the
   * last line say so.
   */
  unchecked: UncheckedMembers;
}

/** Play modes every model plays; others (the looping mode) belong to some models only. */
const EVERY_MODEL_PLAYMODES = ['oneshot', 'key', 'legato'];

const isMultisample = (metadata: SampleMetadata | null) =>
  metadata?.['sample.mode'] === 'multi' || (metadata?.regions?.length ?? 0) > 0;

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
      mode !== undefined &&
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
  const damaged = allDamaged(backup);
  return {
    ...findMissingMembers(backup),
    ...(backup.manifest.partial ? { partial: backup.manifest.partial } : {}),
    incompatible: findIncompatibilities(backup, device),
    deviceModel: device.model,
    damaged,
    settingsNotKept: settingsNotKeptOf(backup.samples),
    // what stays out damaged is not restored, so it is not called unchecked too
    unchecked: withoutDamaged(backup, damaged).unchecked,
  };
}

/** Whether a backup sample carries loop points, which the device computes and never takes back. */
export { hasLoopPoints } from '../../device';
