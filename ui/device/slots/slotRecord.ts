// What a caller saw in a slot, as the device described the sound there: its checksum and size.
// Every delete or overwrite states it, and the device service compares it with what the slot
// holds now, so a sound is recognised by what it is, never by its slot number or node id.
import type { DeviceSoundRecord } from '../../core';
import type { SampleMetadata } from '../metadata/sampleMetadata';

/** The checksum the device reports for the sound's bytes and its size (each null when unknown). */
export type SlotRecord = DeviceSoundRecord;

/** The record of a sound from its device metadata (its "crc") and its size, when known. */
export function slotRecordOf(
  metadata: SampleMetadata | null | undefined,
  size?: number | null,
): SlotRecord {
  const crc = metadata?.crc;
  return {
    crc: typeof crc === 'number' && Number.isFinite(crc) ? crc >>> 0 : null,
    size: typeof size === 'number' && Number.isFinite(size) ? size : null,
  };
}

/**
 * Whether the slot still holds the sound the caller saw (`null`: an empty slot). The checksums
 * decide when both are known; otherwise the sizes, when both are known (a caller that saw no
 * checksum has only the size to go by). With neither to compare, the sound is not taken to be
 * the same: a write then keeps what is there and asks.
 */
export function sameSound(seen: SlotRecord | null, now: SlotRecord | null): boolean {
  if (seen === null || now === null) return seen === now;
  if (seen.crc !== null && now.crc !== null)
    return (
      seen.crc === now.crc && (seen.size === null || now.size === null || seen.size === now.size)
    );
  if (seen.size !== null && now.size !== null) return seen.size === now.size;
  return false;
}
