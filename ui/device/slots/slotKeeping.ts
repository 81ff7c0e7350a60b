// The recycle bin copy a slot write keeps of the sound it replaces, deletes or finds in the slot
// instead of the one its caller saw: the bytes read whole (the store's copy when it matches the
// device's checksum, else a download checked against it) and filed once per sound, under its own
// name unless it is the sound the caller saw, with the settings the device gave it last.
import { readVerifiedSound, type VerifiedSound } from '../connection/verifiedSoundRead';
import type { DeviceConnectionLink } from '../connection/DeviceConnectionLink';
import { getSampleData } from '../cache/sampleCache';
import type { SampleMetadata } from '../metadata/sampleMetadata';
import { addToRecycleBin, findRecycleBinCopy, updateRecycleBinMetadata } from './recycleBin';

export interface CopySource {
  link: DeviceConnectionLink;
  serial: string;
  slot: number;
  nodeId: number;
  /** The slot's record as just read: its checksum checks the first read. */
  known: SampleMetadata;
  /** Bytes the caller already read of the sound, tried before the store's copy. */
  have?: Uint8Array;
  /** The size the caller saw listed, which a copy without a checksum must have. */
  listed?: number | null;
}

/**
 * Reads the slot's sound whole. When a read does not match the checksum, the record is read
 * again: the answer's `crc` then tells which sound the bytes are, which may be a take recorded
 * on the device since `known` was read.
 */
export async function readSlotCopy(src: CopySource): Promise<VerifiedSound> {
  const { link, serial, slot, nodeId } = src;
  const copy = src.have ?? (await getSampleData(serial, slot))?.data;
  const sound = await readVerifiedSound(
    {
      readMetadata: () => link.getFileMetadata(nodeId),
      download: async () => (await link.downloadFile(nodeId)).data,
    },
    {
      slot,
      known: src.known,
      kept: copy ? async () => copy : undefined,
      outcome: 'Nothing was changed.',
      logTag: 'SlotWrites',
    },
  );
  // bytes the device's checksum vouches for are whole; others must be as long as listed
  if (sound.crc === null && src.listed != null && sound.data.length !== src.listed)
    throw new Error(`the copy has ${sound.data.length} of ${src.listed} bytes`);
  return sound;
}

let lastFiled = 0;
/** The time a copy is filed at: never the same millisecond twice (it is part of its key). */
const filingTime = () => (lastFiled = Math.max(Date.now(), lastFiled + 1));

/** A copy in the bin: its key, and the record it was filed with. */
export interface BinnedCopy {
  key: string;
  metadata: SampleMetadata | null;
}

/**
 * Files a sound read from a slot in the recycle bin with `metadata`, the record read last: once
 * per sound (a copy already there takes the later settings). `label` names it when it is the
 * sound the caller saw; otherwise, and when the caller gave no name, its own name does.
 */
export async function fileInBin(
  at: { serial: string; slot: number; nodeId: number },
  sound: VerifiedSound,
  metadata: SampleMetadata | null,
  label?: string,
): Promise<BinnedCopy> {
  const { serial, slot, nodeId } = at;
  if (sound.crc !== null) {
    const there = await findRecycleBinCopy(serial, slot, sound.crc, sound.data.length);
    if (there) {
      if (JSON.stringify(there.metadata) !== JSON.stringify(metadata))
        await updateRecycleBinMetadata(there.key, metadata);
      return { key: there.key, metadata };
    }
  }
  const own = typeof metadata?.name === 'string' ? metadata.name.trim() : '';
  const name = label?.trim() || own || `slot ${slot}`;
  const item = await addToRecycleBin(
    serial,
    slot,
    nodeId,
    name,
    sound.data,
    metadata,
    filingTime(),
  );
  return { key: item.key, metadata };
}
