// What each slot write of the device service left in the slot, told to whoever follows the
// device: the header's figures, the background sync's counts, the file manager's rows. The
// service tells it once the write has ended (done, refused or cut off), with the sample store
// already brought in line, so a follower reads nothing stale.
import { Listeners } from '../../core/state/valueStore';
import type { SampleMetadata } from '../metadata/sampleMetadata';

/** A slot's content as the service knows it around a write. */
export type SlotContent =
  | {
      kind: 'sound';
      nodeId: number;
      /** Bytes the device keeps for it; null when not known. */
      size: number | null;
      metadata: SampleMetadata | null;
    }
  | { kind: 'empty' }
  /** The write was cut off and the slot could not be read back: it may hold either. */
  | { kind: 'unknown' };

export interface SlotChange {
  serial: string | null;
  slot: number;
  before: SlotContent;
  after: SlotContent;
  /**
   * Nothing was written: the write found the slot holding another sound than its caller saw
   * (one recorded on the device itself), and `after` tells what it holds.
   */
  found?: boolean;
}

export type SlotChangeListener = (change: SlotChange) => void;

const listeners = new Listeners<[SlotChange]>({
  onError: (error) => console.warn('[SlotChanges] A follower could not take a slot change:', error),
});

/** Follows every slot write of the device service; answers the function that stops following. */
export function onSlotChange(listener: SlotChangeListener): () => void {
  return listeners.subscribe(listener);
}

export function tellSlotChange(change: SlotChange): void {
  listeners.notify(change);
}
