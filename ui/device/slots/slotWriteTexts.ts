// The words of the device service's slot writes: a slot that changed since the caller saw it,
// and a write refused because the sound it would replace could not be kept in the recycle bin.
import { errorText } from '../../core/diagnostics/errors';
import type { SampleMetadata } from '../metadata/sampleMetadata';

/** What a write does to the sound it finds, as a sentence says it ("was not overwritten"). */
export type SlotWriteAction = 'overwritten' | 'deleted' | (string & {});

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
  const after = 'The slot now shows what it holds; try again if you still mean to change it.';
  if (!change.current)
    return `Slot ${slot} has been emptied ${since}, so nothing was ${action}. ${after}`;
  const name = nameOf(change.current);
  return `Slot ${slot} holds another sound ${since}${name ? ` ("${name}")` : ''}, so it was not ${action}.${change.kept ? ' A copy of that sound is in the recycle bin.' : ''} ${after}`;
}

/** A write refused because the slot's sound could not be kept in the recycle bin first. */
export function slotKeepFailedText(slot: number, action: SlotWriteAction, error: unknown): string {
  return `Slot ${slot} was not ${action}: its current sound could not be kept in the recycle bin (${errorText(error, 'unknown error')}). Check that the device is connected and the computer has free space, then try again.`;
}
