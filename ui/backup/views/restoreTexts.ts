// The words of the restore preview, from an analysis.
import type { RestoreAnalysis, RestoreCollision } from '../restore/restoreTypes';

type PlanFigures = Pick<
  RestoreAnalysis,
  'exactMatches' | 'remapSlots' | 'uploadSlots' | 'relocateSlots' | 'overwriteSlots'
>;

export function previewLines(analysis: PlanFigures): string[] {
  const lines: Array<[number, string]> = [
    [analysis.exactMatches.length, ' samples already on the device, no upload needed'],
    [
      analysis.remapSlots.size,
      ' samples already on the device in other slots. The restored projects will point at those slots.',
    ],
    [analysis.uploadSlots.length, ' new samples to upload'],
    [
      analysis.relocateSlots.size,
      ' samples go to free slots because their slot holds a different sound. The sounds on your device are kept and the restored projects point at the new slots.',
    ],
    [analysis.overwriteSlots.length, ' sounds on your device will be replaced'],
  ];
  return lines.filter(([n]) => n !== 0).map(([n, text]) => `${n}${text}`);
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
