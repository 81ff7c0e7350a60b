// Reading a slot's sound for the file manager: checked against the device's checksum, from the
// sample store when its copy matches, else downloaded and then kept in the store.
import {
  deviceSound,
  getSampleData,
  putSampleRows,
  readVerifiedSound,
  sampleDataRow,
  type CachedFileEntry,
  type SampleWriteBatch,
  type SoundReadConnection,
} from '../../device';
import { slotDisplayName } from '../model/slotModel';

/** The store writes a run of downloads hands over: batched, and waited for at the run's end. */
export interface RunStoreWrites {
  batch: SampleWriteBatch;
  writes: Promise<void>[];
}

/** A download of several slots: where each WAV goes, and what follows the last one. */
export interface SlotDownloadRun {
  /** Stored copies may serve (when they match the device's checksum). */
  fromStore: boolean;
  write: (index: number, name: string, wav: Uint8Array) => Promise<void>;
  afterLast?: () => Promise<void>;
  /** What a sound that never reads back whole leaves unsaved, for its error text. */
  outcome?: string;
}

/** How a sound's bytes are read for one use. */
export interface SoundBytesRead {
  /** The stored copy may serve when it matches the device's checksum (default true). */
  fromStore?: boolean;
  onProgress?: (done: number, total: number) => void;
  store?: RunStoreWrites;
  /** What a sound that never reads back whole leaves undone, for its error text. */
  outcome?: string;
}

/**
 * The sound's bytes, checked against the device's checksum: the stored copy when it matches
 * it, else a download that must match it (read again a few times, then `SoundChecksumError`
 * names the sound). The row's record gives the checksum when it has one; otherwise it is read
 * from the device. Bytes read from the device go into the store with the record they were
 * checked against; a run of downloads passes its `store` (the run's batch of writes and the
 * promises of the writes handed over), so it does not stop for each store commit and the
 * sounds go into the store a batch at a time.
 */
export async function readSlotSound(
  connection: SoundReadConnection,
  serial: string,
  row: CachedFileEntry,
  read: SoundBytesRead = {},
): Promise<Uint8Array> {
  const { fromStore = true, onProgress, store } = read;
  const slot = row.slot as number;
  const sound = await readVerifiedSound(deviceSound(connection, row.nodeId, onProgress), {
    slot,
    known: row.metadata ?? null,
    label: (metadata) =>
      slotDisplayName({ ...row, metadata: metadata ?? row.metadata }, `Slot ${slot}`),
    kept: fromStore
      ? async () => (await getSampleData(serial, slot, { expectedSize: row.size }))?.data
      : undefined,
    outcome: read.outcome,
    logTag: 'FileManager',
  });
  if (!sound.fromKept) {
    const kept = sampleDataRow(serial, slot, row.nodeId, sound.data, sound.metadata);
    if (store) store.writes.push(store.batch.write(kept).catch(() => undefined));
    else await putSampleRows([kept]).catch(() => undefined);
  }
  return sound.data;
}
