// What is checked about a backup before a restore writes anything: members contesting one slot
// (refused when the backup is loaded), damaged members (project tars among them), members its
// manifest names but the archive lacks, content the connected model cannot take, settings it does
// not hold, and loop points the device will not accept back.
import { checkJobValues, refusalsText, resolveDeviceModel } from '../../device';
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
  /** What was mended in the sounds' records without loss, one clause per sound. */
  mended: string[];
}

/**
 * Why the connected device cannot take this backup: a sound with a value the model does not
 * take (a play mode it lacks, zones on a model without multisamples, a rate or range outside
 * its own), named by slot and value, and projects made on another model (their files have
 * another layout). Unknown models are not judged. The restore makes this check before its
 * first write, so a restore that could not finish writes nothing.
 */
export function findIncompatibilities(backup: ParsedBackup, device: BackupDeviceInfo): string[] {
  const target = resolveDeviceModel(device.model) ?? resolveDeviceModel(device.sku);
  if (!target) return [];
  const problems: string[] = [];
  const sounds = [...backup.samples].sort(([a], [b]) => a - b);
  const check = checkJobValues(
    target,
    sounds.map(([slot, sample]) => ({ label: `slot ${slot}`, record: sample.metadata })),
  );
  if (!check.ok) problems.push(refusalsText(check.refused));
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
    mended: backup.mended ?? [],
  };
}

/** Whether a backup sample carries loop points, which the device computes and never takes back. */
export { hasLoopPoints } from '../../device';
