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

/** A device's slot sounds as the controller reads them: checked bytes, WAVs, runs of downloads. */
export class SlotSounds {
  constructor(
    private readonly host: ControllerHost,
    /** Runs a user action with background reading paused around it. */
    private readonly userAction: <T>(work: () => Promise<T>) => Promise<T>,
  ) {}

  /** The sound's bytes, checked against the device's checksum (`readSlotSound`). */
  bytesOf(row: CachedFileEntry, read: SoundBytesRead = {}): Promise<Uint8Array> {
    return readSlotSound(this.host.readOps(), this.host.getState().serial as string, row, read);
  }

  private rowAt(slot: number): CachedFileEntry {
    const row = this.host.rowOf(slot);
    if (!row) throw new Error(`Slot ${slot} is empty`);
    return row;
  }

  /** A slot's sound bytes as the device keeps them: the stored copy while it still matches. */
  slotBytes(slot: number, onProgress?: (done: number, total: number) => void): Promise<Uint8Array> {
    return this.bytesOf(this.rowAt(slot), {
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
    const bytes = await this.bytesOf(row, read);
    return {
      name: slotDisplayName(row, `sample_${slot}`),
      wav: createWavFile(bytes, row.metadata),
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
