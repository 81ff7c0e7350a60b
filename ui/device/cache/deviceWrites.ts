// Every write that changes what a device holds is announced here, once, by the connection:
// the caches that mirror the device (decoded audio, the editor's pads, the project cache) drop
// what the write made stale, whichever tool wrote.
import { Listeners } from '../../core/state/valueStore';
import { isSampleSlot } from '../models/deviceModels';
import { deleteDecodedAudio } from './sampleCache';

export interface DeviceWrite {
  /** Serial of the device written to; none when it is not known. */
  serial: string | null;
  /** "sound": sound bytes changed or went; "project": a project archive was replaced. */
  kind: 'sound' | 'project';
  /** The ids the write touched (slot numbers and node ids; for a project its folder's). */
  ids: number[];
}

export type DeviceWriteListener = (write: DeviceWrite) => void | Promise<void>;

const listeners = new Listeners<[DeviceWrite]>({
  onError: (error) =>
    console.warn('[DeviceWrites] A cache could not follow a device write:', error),
});

/** Follows every device write; answers the function that stops following. */
export function onDeviceWrite(listener: DeviceWriteListener): () => void {
  return listeners.subscribe(listener);
}

/** The slot a sound file name ("012.pcm") stands for, if it is one. */
export function slotOfSoundName(name: string): number | null {
  const match = /^(\d{3})\.pcm$/i.exec(name);
  const slot = match ? Number(match[1]) : 0;
  return isSampleSlot(slot) ? slot : null;
}

/**
 * Tells every follower about a write and waits for them, so the caller's next read sees
 * fresh caches. The stored decoded audio of written sounds goes first. A follower's failure
 * is only logged: the write itself succeeded.
 */
export async function announceDeviceWrite(write: DeviceWrite): Promise<void> {
  const ids = [...new Set(write.ids.filter((id) => Number.isInteger(id) && id > 0))];
  const announced = { ...write, ids };
  if (write.kind === 'sound') await Promise.all(ids.map((id) => deleteDecodedAudio(id)));
  await listeners.settle(announced);
}
