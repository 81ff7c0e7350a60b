// The words of the device service's slot writes: a slot that changed since the caller saw it,
// and a write refused because the sound it would replace could not be kept in the recycle bin.
import { errorText } from '../../core/errors';
import type { SampleMetadata } from '../metadata/sampleMetadata';

/** What a write does to the sound it finds, as a sentence says it ("was not overwritten"). */
export type SlotWriteAction = 'overwritten' | 'deleted';

const nameOf = (metadata: SampleMetadata | null): string =>
  typeof metadata?.name === 'string' ? metadata.name.trim() : '';

/**
 * "Slot 900 holds another sound since you opened it ("Take two"), so it was not overwritten. …":
 * what the slot holds now, that nothing was written, where its sound is kept and what to do.
 */
export function slotChangedText(change: {
  slot: number;
  action: SlotWriteAction;
  /** Where the caller saw the slot ("since you opened it"); default "since it was read". */
  since?: string;
  kept: boolean;
  /** The record of what the slot holds now; null when it is empty. */
  current: SampleMetadata | null;
}): string {
  const { slot, action } = change;
  const since = change.since ?? 'since it was read';
  const verb = action === 'deleted' ? 'delete' : 'replace';
  if (!change.current)
    return `Slot ${slot} is empty now: its sound went ${since}, so nothing was ${action}. Check the slot, then try again if you still mean to ${verb === 'delete' ? 'delete something there' : 'write it'}.`;
  const name = nameOf(change.current);
  return `Slot ${slot} holds another sound ${since}${name ? ` ("${name}")` : ''}, so it was not ${action}.${change.kept ? ' A copy of that sound is in the recycle bin.' : ''} Check the slot, then try again if you still mean to ${verb} it.`;
}

/** A write refused because the slot's sound could not be kept in the recycle bin first. */
export function slotKeepFailedText(slot: number, action: SlotWriteAction, error: unknown): string {
  return `Slot ${slot} was not ${action}: its current sound could not be kept in the recycle bin (${errorText(error, 'unknown error')}). Check that the device is connected and the computer has free space, then try again.`;
}
