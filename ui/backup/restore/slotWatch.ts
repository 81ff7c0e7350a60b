// What else was written to the device while a restore runs. The connection announces every
// write; the restore's own are told apart by the slot each is aimed at. After anyone else
// wrote, the restore reads the slots again before its next write and never writes over a
// sound its plan did not see: such a sound keeps its slot and the restored one takes a free slot.
import { onDeviceWrite } from '../../device';
import type { BackupConnection, BackupDeviceInfo } from '../operations/backupConnection';
import { claimFreeSlot } from './planRestore';
import { deviceSoundSlot, type DeviceSound } from './restoreInputs';
import type { RestoreZone } from './restoreTypes';

interface Listed {
  nodeId: number;
  size: number;
  fileName: string;
}

export class SlotWatch {
  /** Writes announced while one of the restore's own is under way, sorted once it answers. */
  private during: number[][] | null = null;
  private written = false;
  /** Ids other writers touched (slots and node ids). */
  private readonly touched = new Set<number>();
  /** Slots the restore itself wrote. */
  private readonly own = new Set<number>();
  /** The sounds folder as last read after another writer, by slot. */
  private listing: Map<number, Listed> | null = null;
  private readonly stop: () => void;
  /** Sounds another writer put in slots the plan took as empty. */
  readonly foreignSounds: DeviceSound[] = [];
  /** Restored sounds sent to a free slot because their own had been written meanwhile. */
  movedAside = 0;

  constructor(
    private readonly device: BackupDeviceInfo,
    private readonly connection: Pick<BackupConnection, 'listFiles'>,
    /** What the plan saw on the device, by slot. */
    private readonly planned: ReadonlyMap<number, DeviceSound>,
    private readonly taken: Set<number>,
    private readonly zone: RestoreZone,
  ) {
    this.stop = onDeviceWrite((write) => {
      if (write.serial !== null && write.serial !== device.serial) return;
      if (this.during) this.during.push(write.ids);
      else this.noteForeign(write.ids);
    });
  }

  private noteForeign(ids: number[]): void {
    this.written = true;
    for (const id of ids) this.touched.add(id);
  }

  /**
   * Runs one of the restore's own writes, aimed at `slot`; the device answers the slot it used.
   * A write announced meanwhile that touched neither is someone else's.
   */
  async write(slot: number, write: () => Promise<number>): Promise<number> {
    this.during = [];
    let answer: number | null = null;
    try {
      answer = await write();
      return answer;
    } finally {
      const mine = answer === null ? [slot] : [slot, answer];
      for (const id of mine) this.own.add(id);
      const during = this.during;
      this.during = null;
      for (const ids of during) if (!ids.some((id) => mine.includes(id))) this.noteForeign(ids);
    }
  }

  /** Reads the slots again when anyone else wrote since the last read. */
  private async refresh(): Promise<void> {
    if (!this.written) return;
    this.written = false;
    const listing = new Map<number, Listed>();
    for (const entry of await this.connection.listFiles(this.device.soundsFolderId)) {
      const slot = entry.isDirectory ? null : deviceSoundSlot(entry.name);
      if (slot === null) continue;
      listing.set(slot, { nodeId: entry.nodeId, size: entry.size, fileName: entry.name });
      this.taken.add(slot);
      const known = this.planned.has(slot) || this.own.has(slot);
      if (!known && !this.foreignSounds.some((s) => s.slot === slot))
        this.foreignSounds.push({
          slot,
          size: entry.size,
          nodeId: entry.nodeId,
          fileName: entry.name,
        });
    }
    this.listing = listing;
  }

  /** Whether the slot holds something other than what the plan saw there. */
  private changed(slot: number): boolean {
    if (!this.listing) return false;
    const now = this.listing.get(slot);
    const seen = this.planned.get(slot);
    if (!seen) return now !== undefined;
    return !now || now.nodeId !== seen.nodeId || now.size !== seen.size || this.touched.has(slot);
  }

  /**
   * Where a restored sound planned for `target` goes: there, unless another writer put a sound
   * there meanwhile (then a free slot); `overwrite` only while the slot still holds the sound the
   * plan meant to replace. No free slot left: none.
   */
  async aim(
    target: number,
    overwrite: boolean,
  ): Promise<{ target: number; overwrite: boolean } | null> {
    await this.refresh();
    if (!this.changed(target)) return { target, overwrite };
    if (!this.listing?.has(target)) return { target, overwrite: false };
    const free = claimFreeSlot(this.taken, this.zone);
    if (free === undefined) return null;
    this.movedAside += 1;
    return { target: free, overwrite: false };
  }

  /** Whether a settings write for `slot` still meets the sound the plan saw there. */
  async settingsApply(slot: number): Promise<boolean> {
    await this.refresh();
    return !this.changed(slot);
  }

  dispose(): void {
    this.stop();
  }
}
