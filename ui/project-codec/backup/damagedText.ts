// The one sentence a damaged backup is refused with, whoever finds the damage.
import type { DamagedMember } from './backupTypes';

/** "The backup is damaged: <each fault, naming its member>. Nothing was written to the device." */
export function damagedText(faults: Array<string | DamagedMember>): string {
  const clauses = faults.map((fault) => (typeof fault === 'string' ? fault : fault.what));
  return `The backup is damaged: ${clauses.join('; ')}. Nothing was written to the device.`;
}
