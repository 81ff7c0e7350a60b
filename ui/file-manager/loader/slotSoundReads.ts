// Reading a slot's sound for the file manager (its bytes, a WAV, a run of downloads): checked
// against the device's checksum, from the sample store when its copy matches, else downloaded
// and then kept in the store.
import {
  deviceSound,
  getSampleCacheEntries,
  getSampleData,
  SampleWriteBatch,
  putSampleRows,
  readVerifiedSound,
  sampleDataRow,
  type CachedFileEntry,
  type SampleMetadata,
  type SoundReadConnection,
} from '../../device';
import { slotDisplayName } from '../model/slotModel';
import { createWavFile } from '../transfer/soundFiles';
import type { ControllerHost } from './controllerHost';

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

/** A slot's sound as read: its checked bytes and the device record they were checked against. */
export interface SlotSound {
  data: Uint8Array;
  /** The record the bytes match (the device's latest read), else the row's. */
  metadata: SampleMetadata | null;
  /** The bytes matched the device's checksum (false: the device reported none to check). */
  checked: boolean;
}

/**
 * The sound's bytes, checked against the device's checksum: the stored copy when it matches
 * it, else a download that must match it (read again a few times, then `SoundChecksumError`
 * names the sound). A stored copy is checked against the record the device answers now, read
 * first, as a move or a duplicate does: the sound may have been recorded again on the device
 * since the row was read. With no stored copy, the download is checked
 * against the row's record; one that does not match it reads the device's record again. Bytes read from the
 * device go into the store with the record they were checked against; a run of downloads
 * passes its `store` (the run's batch of writes and the promises of the writes handed over),
 * so it does not stop for each store commit and the sounds go into the store a batch at a time.
 */
export async function readSlotSound(
  connection: SoundReadConnection,
  serial: string,
  row: CachedFileEntry,
  read: SoundBytesRead = {},
): Promise<SlotSound> {
  const { fromStore = true, onProgress, store } = read;
  const slot = row.slot as number;
  const copy = fromStore
    ? (await getSampleData(serial, slot, { expectedSize: row.size }))?.data
    : undefined;
  const sound = await readVerifiedSound(deviceSound(connection, row.nodeId, onProgress), {
    slot,
    // no record given: the device's current one is read before the copy may serve
    known: copy ? undefined : (row.metadata ?? null),
    label: (metadata) =>
      slotDisplayName({ ...row, metadata: metadata ?? row.metadata }, `Slot ${slot}`),
    kept: copy ? async () => copy : undefined,
    outcome: read.outcome,
    logTag: 'FileManager',
  });
  if (!sound.fromKept) {
    const kept = sampleDataRow(serial, slot, row.nodeId, sound.data, sound.metadata);
    if (store) store.writes.push(store.batch.write(kept).catch(() => undefined));
    else await putSampleRows([kept]).catch(() => undefined);
  }
  return {
    data: sound.data,
    metadata: sound.metadata ?? row.metadata ?? null,
    checked: sound.crc !== null,
  };
}

/** The sound's name: a new one its record (read from the device) gives, else the row's. */
export function soundName(
  row: CachedFileEntry,
  metadata: SampleMetadata | null,
  fallback: string,
): string {
  const name = metadata?.name;
  return typeof name === 'string' && name !== '' && name !== row.metadata?.name
    ? name
    : slotDisplayName(row, fallback);
}

/** A device's slot sounds as the controller reads them: checked bytes, WAVs, runs of downloads. */
export class SlotSounds {
  constructor(
    private readonly host: ControllerHost,
    /** Runs a user action with background reading paused around it. */
    private readonly userAction: <T>(work: () => Promise<T>) => Promise<T>,
  ) {}

  /** The sound's bytes and record, checked against the device's checksum (`readSlotSound`). */
  soundOf(row: CachedFileEntry, read: SoundBytesRead = {}): Promise<SlotSound> {
    return readSlotSound(this.host.readOps(), this.host.getState().serial as string, row, read);
  }

  private rowAt(slot: number): CachedFileEntry {
    const row = this.host.rowOf(slot);
    if (!row) throw new Error(`Slot ${slot} is empty`);
    return row;
  }

  /** A slot's sound as the device keeps it now: the stored copy while it still matches. */
  slotSound(slot: number, onProgress?: (done: number, total: number) => void): Promise<SlotSound> {
    return this.soundOf(this.rowAt(slot), {
      onProgress,
      outcome: 'The editor was left as it was.',
    });
  }

  /** A WAV of a slot's sound for the user, its header telling the sound's real format. */
  async slotWav(
    slot: number,
    read: SoundBytesRead = {},
  ): Promise<{ name: string; wav: Uint8Array }> {
    const row = this.rowAt(slot);
    const { data, metadata } = await this.soundOf(row, read);
    return {
      name: soundName(row, metadata, `sample_${slot}`),
      wav: createWavFile(data, metadata),
    };
  }

  /**
   * Runs a download of several slots with progress; stops at the first failure. The store
   * keeps each sound while the next one downloads; `afterLast` runs once every sound is in,
   * while the last writes commit; the run ends once every write is done.
   */
  async downloadSlots(slots: number[], run: SlotDownloadRun): Promise<void> {
    const { host } = this;
    await this.userAction(async () => {
      host.update({ error: null });
      const store: RunStoreWrites = { batch: new SampleWriteBatch(), writes: [] };
      try {
        // one look at the store's list instead of a lookup per slot that is not there
        const stored = run.fromStore ? await this.storedSlots() : new Set<number>();
        for (let i = 0; i < slots.length; i++) {
          host.update({ download: { current: i + 1, total: slots.length } });
          const { name, wav } = await this.slotWav(slots[i], {
            fromStore: stored.has(slots[i]),
            store,
            outcome: run.outcome,
          });
          await run.write(i, name, wav);
        }
        // the store writes the sounds held back while what follows (the ZIP) is made
        store.batch.end();
        if (run.afterLast) await run.afterLast();
      } finally {
        store.batch.end();
        await Promise.all(store.writes);
        host.update({ download: null });
      }
    });
  }

  /** The slots of this device the sample store holds a copy of. */
  private async storedSlots(): Promise<Set<number>> {
    const serial = this.host.getState().serial;
    if (!serial) return new Set();
    return new Set((await getSampleCacheEntries(serial)).map((entry) => entry.slot));
  }
}
