// What a delete of several slots says: how many went, and for every slot left, why, in the
// words of what the device holds (a slot whose delete was cut off is "not known", never "failed").

/** The slots of a bulk delete by how each one ended, with the texts of those that did not. */
export interface BulkDeleteResult {
  deleted: number[];
  /** The device refused or could not be asked: the slot keeps its sound. */
  failed: number[];
  /** Its recycle-bin copy could not be kept, so it was not deleted. */
  refused: number[];
  /** It holds another sound than the list showed, so it was left (that sound is in the bin). */
  changed: number[];
  /** The device stopped answering as it was deleted: whether it still holds it is not known. */
  unknown: number[];
  /** Why the last slot that failed outright was not deleted. */
  failedReason: string | null;
}

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

/** A delete cut off before the device answered: what is known, where the copy is, what to do. */
export function deleteNotKnownText(slot: number, cause: string): string {
  return `The device stopped answering just as slot ${slot} was being deleted (${cause}), so whether it still holds its sound is not known. Its copy is in the recycle bin. Once the device is back, check slot ${slot}.`;
}

const list = (slots: readonly number[]) => [...slots].sort((a, b) => a - b).join(', ');

/** The closing text of a bulk delete that left slots, or null when every slot went. */
export function bulkDeleteText(
  result: BulkDeleteResult,
  total: number,
  noun: 'samples' | 'duplicates',
): string | null {
  const { deleted, failed, refused, changed, unknown } = result;
  if (failed.length + refused.length + changed.length + unknown.length === 0) return null;
  const parts = [`Deleted ${deleted.length} of ${total} ${noun}.`];
  const one = (slots: readonly number[]) => slots.length === 1;
  if (changed.length > 0)
    parts.push(
      `${plural(changed.length, 'Slot', 'Slots')} ${list(changed)} ${one(changed) ? 'holds' : 'hold'} another sound than the list showed, so ${one(changed) ? 'it was' : 'they were'} left on the device; a copy of what ${one(changed) ? 'it holds' : 'they hold'} now is in the recycle bin.`,
    );
  if (refused.length > 0)
    parts.push(
      `${plural(refused.length, 'Slot', 'Slots')} ${list(refused)} ${one(refused) ? 'was' : 'were'} left on the device: ${one(refused) ? 'its' : 'their'} recycle-bin ${one(refused) ? 'copy' : 'copies'} could not be kept.`,
    );
  if (unknown.length > 0)
    parts.push(
      `Not known: ${plural(unknown.length, 'slot', 'slots')} ${list(unknown)}. The device stopped answering as ${one(unknown) ? 'it was' : 'they were'} being deleted; ${one(unknown) ? 'its copy is' : 'their copies are'} in the recycle bin. Check ${one(unknown) ? 'it' : 'them'} once the device is back.`,
    );
  if (failed.length > 0)
    parts.push(
      `Not deleted: ${plural(failed.length, 'slot', 'slots')} ${list(failed)}${result.failedReason ? ` (${result.failedReason.replace(/\.$/, '')})` : ''}.`,
    );
  return parts.join(' ');
}
