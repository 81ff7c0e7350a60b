// The words of the restore preview, from an analysis.
import type { DamagedMember } from '../../project-codec';
import {
  backupLacksText,
  describeDamaged,
  settingsNotKeptText,
  settingsNotKeptWritten,
} from '../../project-codec';
import type { RestoreChecks } from '../restore/restoreChecks';
import { leftOutText } from '../restore/restoreOutcome';
import type { RestoreAnalysis, RestoreCollision } from '../restore/restoreTypes';

type PlanFigures = Pick<
  RestoreAnalysis,
  | 'exactMatches'
  | 'remapSlots'
  | 'uploadSlots'
  | 'relocateSlots'
  | 'overwriteSlots'
  | 'settingsSlots'
  | 'loopPointsLost'
>;

export function previewLines(analysis: PlanFigures): string[] {
  // Each line in its singular and plural form: [count, one, many].
  const lines: Array<[number, string, string]> = [
    [
      analysis.exactMatches.length,
      ' sample already on the device, no upload needed',
      ' samples already on the device, no upload needed',
    ],
    [
      analysis.remapSlots.size,
      ' sample already on the device in another slot. The restored projects will point at that slot.',
      ' samples already on the device in other slots. The restored projects will point at those slots.',
    ],
    [analysis.uploadSlots.length, ' new sample to upload', ' new samples to upload'],
    [
      analysis.relocateSlots.size,
      ' sample goes to a free slot because its slot holds a different sound. The sounds on your device are kept and the restored projects point at the new slot.',
      ' samples go to free slots because their slot holds a different sound. The sounds on your device are kept and the restored projects point at the new slots.',
    ],
    [
      analysis.overwriteSlots.length,
      ' sound on your device will be replaced',
      ' sounds on your device will be replaced',
    ],
    [
      analysis.settingsSlots.length,
      ' sample already on the device with other settings (play mode, envelope and so on). Its settings from the backup are written back.',
      ' samples already on the device with other settings (play mode, envelope and so on). Their settings from the backup are written back.',
    ],
    [
      analysis.loopPointsLost,
      ' sound loses its loop points: the device sets loop points itself and does not take them back from a restore.',
      ' sounds lose their loop points: the device sets loop points itself and does not take them back from a restore.',
    ],
  ];
  return lines.filter(([n]) => n !== 0).map(([n, one, many]) => `${n}${n === 1 ? one : many}`);
}

export function collisionHint(collision: RestoreCollision, replacing = false): string {
  if (collision.reason === 'unidentified')
    return "Can't identify this sound, so it will be kept. The backup sample goes to a free slot.";
  if (collision.reason === 'rom')
    return "Factory sound, can't be replaced. A free slot is used instead.";
  if (collision.projectsUsing === null || collision.projectsUsing === undefined)
    return 'Not known which projects use this slot';
  if (collision.projectsUsing.length === 0) return 'Not used by any project on the device';
  return (
    `Used by ${collision.projectsUsing.map((id) => `P${id}`).join(', ')}` +
    (replacing ? '. These pads will play the restored sound.' : '')
  );
}

/** `adviseReplacing`: collisions exist and replacing is off, so taking slots back would help. */
export function unplaceableText(slots: number[], adviseReplacing = false): string {
  const n = slots.length;
  return (
    `${n} ${n === 1 ? 'sample has' : 'samples have'} nowhere to go on the device (backup ` +
    `${n === 1 ? 'slot' : 'slots'} ${slots.join(', ')}). Delete some sounds you no longer need and ` +
    'load the backup again' +
    (adviseReplacing ? ', or replace the sounds in the slots listed above' : '') +
    '. Nothing has been changed.'
  );
}

export function replaceSwitchLabel(collisionCount: number): string {
  return collisionCount === 1
    ? 'Replace the sound already in this slot'
    : 'Replace the sounds already in these slots';
}

/** The notice for members the archive lacks; the restore goes on only when the user agrees. */
export function missingMembersText(what: string): string {
  return `${backupLacksText(what)} The rest can still be restored.`;
}

/** The notice for a backup that was partial when it was made. */
export function partialBackupText(what: string): string {
  return `This backup is partial: ${what} could not be read from the device when it was made, so a restore cannot bring them back.`;
}

/** The offer beside a damaged backup's refusal: the rest can be restored. */
export function damagedOfferText(damaged: DamagedMember[]): string {
  return `Everything else in this backup is whole. You can restore it without ${describeDamaged(damaged)}.`;
}

/** The question before the rest of a damaged backup is loaded. */
export function everythingElseQuestion(damaged: DamagedMember[]): string {
  const what = describeDamaged(damaged);
  const one = damaged.length === 1;
  return `${what.charAt(0).toUpperCase()}${what.slice(1)} will not be restored, because ${one ? 'its file in the backup is' : 'their files in the backup are'} damaged. I will load the rest of the backup and show you exactly what will change before anything is written to your device.`;
}

/** The notice of a loaded backup whose damaged members stay out of the restore. */
export function leftOutNotice(damaged: DamagedMember[]): string {
  return `Not restored: ${leftOutText({ damaged, missingSounds: [], missingProjects: [] })}.`;
}

/**
 * The preview's notice of sounds that come back with less, or other, settings than the device
 * had: the sounds the plan writes nothing to (already on the device as they are, a factory sound
 * left alone) are not named, since nothing of theirs changes. Empty when none is left.
 */
export function settingsNoticeText(
  checks: Pick<RestoreChecks, 'settingsNotKept'>,
  figures: Pick<PlanFigures, 'exactMatches'> | undefined,
): string {
  return settingsNotKeptText(
    settingsNotKeptWritten(checks.settingsNotKept, figures?.exactMatches ?? []),
  );
}
