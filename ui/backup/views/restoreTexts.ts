// The words of the restore preview, from an analysis.
import type { RestoreAnalysis, RestoreCollision } from '../restore/restoreTypes';

export function previewLines(analysis: RestoreAnalysis): string[] {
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

export function collisionHint(collision: RestoreCollision): string {
  if (collision.reason === 'unidentified')
    return "Can't identify this sound, so it will be kept. The backup sample goes to a free slot.";
  if (collision.reason === 'rom')
    return "Factory sound, can't be replaced. A free slot is used instead.";
  if (collision.projectsUsing === null || collision.projectsUsing === undefined)
    return 'Not known which projects use this slot';
  if (collision.projectsUsing.length === 0) return 'Not used by any project on the device';
  return `Used by ${collision.projectsUsing.map((id) => `P${id}`).join(', ')}`;
}

export function unplaceableText(slots: number[]): string {
  const n = slots.length;
  return (
    `${n} ${n === 1 ? 'sample has' : 'samples have'} nowhere to go on the device (backup ` +
    `${n === 1 ? 'slot' : 'slots'} ${slots.join(', ')}). Delete some sounds you no longer need and ` +
    'load the backup again. Nothing has been changed.'
  );
}
