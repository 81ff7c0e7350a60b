// The one sentence a damaged backup is refused with, whoever finds the damage.
import { BackupRefusal, nothingDone, type BackupReader } from './backupRefusal';
import type { DamagedMember } from './backupTypes';

/** "The backup is damaged: <each fault, naming its member>." */
export function damageText(faults: Array<string | DamagedMember>): string {
  const clauses = faults.map((fault) => (typeof fault === 'string' ? fault : fault.what));
  return `The backup is damaged: ${clauses.join('; ')}.`;
}

/** The damage with what it means for `reader`: "... Nothing was written to the device." */
export function damagedText(
  faults: Array<string | DamagedMember>,
  reader: BackupReader = 'restore',
): string {
  return `${damageText(faults)} ${nothingDone(reader, 'Nothing was written to the device.')}`;
}

/** The refusal of a damaged backup, worded for each reader. */
export function damagedRefusal(faults: Array<string | DamagedMember>): BackupRefusal {
  return new BackupRefusal((reader) => damagedText(faults, reader));
}
