// What the device service's slot writes read and keep around a write: the slot's record as the
// device gives it now, the device's sounds folder and serial, and the sample store's row for the
// slot, which holds only bytes the device's record vouches for.
import { errorKind, matchesDeviceChecksum } from '../../core';
import { deleteSampleData, putSampleRows, sampleDataRow } from '../cache/sampleCache';
import type { DeviceConnectionLink } from '../connection/DeviceConnectionLink';
import { findSoundsFolder, readFolder } from '../connection/folderReads';
import type { SampleMetadata } from '../metadata/sampleMetadata';
import type { SlotContent } from './slotChanges';
import { slotRecordOf, type SlotRecord } from './slotRecord';

/** The slot's content as read now: its record (metadata), or none for an empty slot. */
export interface Current {
  metadata: SampleMetadata;
  record: SlotRecord;
}

const soundsFolders = new WeakMap<DeviceConnectionLink, number>();

/** The node id of the device's "sounds" folder, read once per connection. */
export async function soundsFolderOf(link: DeviceConnectionLink): Promise<number> {
  const known = soundsFolders.get(link);
  if (known !== undefined) return known;
  const found = await findSoundsFolder(link);
  if (found === null) throw new Error('Could not find sounds folder on device');
  soundsFolders.set(link, found);
  return found;
}

/** The device's serial, whose sample store and bin this link's writes keep. */
export function serialOf(link: DeviceConnectionLink): string | null {
  return link.cachesSamples ? (link.getConnectedDevice()?.serial ?? null) : null;
}

/**
 * What a slot holds now: its record, or none when the device has no sound there. The listed size
 * is read too when `withSize` (a caller that saw no checksum has only the size to compare); the
 * listing is read first, so the record is the last thing read before whatever follows.
 */
export async function readSlotRecord(
  link: DeviceConnectionLink,
  nodeId: number,
  options: { withSize?: boolean; folder?: number } = {},
): Promise<Current | null> {
  let size: number | null = null;
  if (options.withSize) {
    const folder = options.folder ?? (await soundsFolderOf(link));
    size = (await readFolder(link, folder)).find((e) => e.nodeId === nodeId)?.size ?? null;
  }
  const metadata = await link.getFileMetadata(nodeId);
  if (!metadata) return null;
  return { metadata, record: slotRecordOf(metadata, size) };
}

export const soundContent = (
  nodeId: number,
  metadata: SampleMetadata | null,
  size: number | null,
): SlotContent => ({ kind: 'sound', nodeId, size, metadata });

export const EMPTY: SlotContent = { kind: 'empty' };

/**
 * What a write that failed left in the slot, read back when the device still answers: a lost
 * connection leaves it unknown (reading again would only wait for the same silence).
 */
export async function readBackAfterFailure(
  link: DeviceConnectionLink,
  nodeId: number,
  error: unknown,
): Promise<Current | null | 'unknown'> {
  if (errorKind(error) === 'device-gone') return 'unknown';
  try {
    return await readSlotRecord(link, nodeId);
  } catch {
    return 'unknown';
  }
}

/** Files a slot's bytes in the sample store when the device's record vouches for them. */
export async function storeSound(
  serial: string | null,
  slot: number,
  nodeId: number,
  bytes: Uint8Array,
  metadata: SampleMetadata | null,
): Promise<boolean> {
  if (!serial) return false;
  const crc = slotRecordOf(metadata).crc;
  // only bytes the device's record vouches for (or a record without a checksum) are stored
  if (!metadata || (crc !== null && !matchesDeviceChecksum(bytes, crc))) {
    await deleteSampleData(serial, slot);
    return false;
  }
  try {
    await putSampleRows([sampleDataRow(serial, slot, nodeId, bytes, metadata, crc)]);
    return true;
  } catch {
    await deleteSampleData(serial, slot);
    return false;
  }
}

export async function forget(serial: string | null, slot: number): Promise<void> {
  if (serial) await deleteSampleData(serial, slot);
}
