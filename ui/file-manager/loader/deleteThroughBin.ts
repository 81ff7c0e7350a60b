// Deleting slots' sounds through the recycle bin: a sound leaves the device only after its copy
// is in the bin, a write keeps the sound it replaces there first, and a bin item is restored.
import { appAnalytics, errorText, sessionLog, toErrorInfo } from '../../core';
import {
  isDeviceBusyError,
  writableMetadata,
  type CachedFileEntry,
  type SampleMetadata,
} from '../../device';
import { padSlot, slotDisplayName } from '../model/slotModel';
import {
  addToRecycleBin,
  getRecycleBinCount,
  getRecycleBinItem,
  removeFromRecycleBin,
  type RecycleBinItem,
} from '../../device';
import { type ControllerHost } from './controllerHost';
import { soundName, type SlotSound } from './slotSoundReads';

export interface BinDeps {
  host: ControllerHost;
  /** The sound's checked bytes with the device record they match. */
  sound(row: CachedFileEntry): Promise<SlotSound>;
  /** A user action that writes: it holds the device, background reading paused. */
  writing<T>(name: string, work: () => Promise<T>): Promise<T>;
  /** The row a queued file's placeholder stands over, else the slot's row. */
  heldRow(slot: number): CachedFileEntry | undefined;
  stopBeforeDelete(rows: CachedFileEntry[]): Promise<void>;
  removeRow(nodeId: number): void;
  recentlyOperated: Set<number>;
}

export class BinDeletes {
  constructor(private readonly deps: BinDeps) {}

  private get host(): ControllerHost {
    return this.deps.host;
  }

  async refreshCount(): Promise<void> {
    const serial = this.host.getState().serial;
    if (!serial) return;
    const count = await getRecycleBinCount(serial);
    if (this.host.getState().serial === serial) this.host.update({ recycleBinCount: count });
  }

  /**
   * Keeps a copy of the slot's sound in the recycle bin. The delete that follows depends on
   * it: a sound whose copy could not be kept is not deleted.
   */
  private async keepCopy(row: CachedFileEntry): Promise<void> {
    const serial = this.host.getState().serial as string;
    const slot = row.slot as number;
    // the sound as the device holds it now: a take recorded since the row was read included
    const { data, metadata, checked } = await this.deps.sound(row);
    // bytes the device's checksum vouches for are whole; others must be as long as listed
    if (!checked && data.length !== row.size)
      throw new Error(`the copy has ${data.length} of ${row.size} bytes`);
    await addToRecycleBin(
      serial,
      slot,
      row.nodeId,
      soundName(row, metadata, `slot ${slot}`),
      data,
      metadata,
      this.host.now(),
    );
  }

  /**
   * Keeps the sound a write is about to replace in the recycle bin. A failure stops the write:
   * nothing is overwritten without its copy.
   */
  async keepSlot(slot: number): Promise<void> {
    // a queued file's placeholder stands over the sound its upload replaces
    const row = this.deps.heldRow(slot);
    if (!row) return;
    try {
      await this.keepCopy(row);
    } catch (error) {
      throw new Error(
        `Slot ${slot} was not overwritten: its current sound could not be kept in the recycle bin (${errorText(error, 'unknown error')}).`,
      );
    }
    await this.refreshCount();
  }

  /** Keeps bytes already read of a slot's sound in the bin. */
  async keepBytes(
    slot: number,
    nodeId: number,
    bytes: Uint8Array,
    metadata: SampleMetadata | null,
  ): Promise<void> {
    const serial = this.host.getState().serial;
    if (!serial) throw new Error('No device serial');
    const name = metadata?.name || `slot ${slot}`;
    await addToRecycleBin(serial, slot, nodeId, name, bytes, metadata, this.host.now());
    await this.refreshCount();
  }

  /** Deletes one slot's sound after keeping its copy; resolves to whether it was deleted. */
  async deleteSlot(slot: number): Promise<{ deleted: boolean; refused?: string }> {
    const { host } = this;
    const row = host.rowOf(slot);
    if (!row || !host.deviceConnected()) return { deleted: false };
    const name = slotDisplayName(row, `slot ${slot}`);
    return this.deps
      .writing('the delete', async () => {
        host.update({ error: null });
        sessionLog('info', `[FileManager] Delete started: slot=${slot}, nodeId=${row.nodeId}`);
        try {
          await this.keepCopy(row);
        } catch (error) {
          const text = errorText(error, 'unknown error');
          sessionLog(
            'error',
            `[FileManager] Delete refused, no recycle bin copy: slot=${slot}, error=${text}`,
          );
          const refused = `"${name}" was not deleted: its copy could not be kept in the recycle bin (${text}). Check that the device is connected and the computer has free space, then try again.`;
          host.update({ error: refused });
          return { deleted: false, refused };
        }
        try {
          await this.deps.stopBeforeDelete([row]);
          await host.ops().deleteFile(row.nodeId);
          this.deps.removeRow(row.nodeId);
          sessionLog('info', `[FileManager] Delete complete: slot=${slot}`);
          void appAnalytics.trackFileDeleted({ fileCount: 1 });
          return { deleted: true };
        } catch (error) {
          const text = errorText(error, 'Delete failed');
          sessionLog('error', `[FileManager] Delete failed: slot=${slot}, error=${text}`);
          host.update({ error: text });
          void appAnalytics.trackError('delete_failed', 'file_manager', toErrorInfo(error));
          return { deleted: false };
        } finally {
          await this.refreshCount();
        }
      })
      .catch((error: unknown) => {
        if (!isDeviceBusyError(error)) throw error;
        host.update({ error: error.message });
        return { deleted: false, refused: error.message };
      });
  }

  /** Deletes several slots; slots whose copy could not be kept are skipped, not deleted. */
  async deleteSlots(
    slots: number[],
  ): Promise<{ deleted: number[]; failed: number[]; refused: number[] }> {
    const { host } = this;
    const result = { deleted: [] as number[], failed: [] as number[], refused: [] as number[] };
    const refusal = await this.deps
      .writing('the bulk delete', async () => {
        host.update({ error: null });
        sessionLog('info', `[FileManager] Bulk delete started: count=${slots.length}`);
        const kept: CachedFileEntry[] = [];
        for (const slot of slots) {
          const row = host.rowOf(slot);
          if (!row) continue;
          try {
            await this.keepCopy(row);
            kept.push(row);
          } catch (error) {
            sessionLog(
              'error',
              `[FileManager] Delete refused, no recycle bin copy: slot=${slot}, error=${errorText(error, 'unknown error')}`,
            );
            result.refused.push(slot);
          }
        }
        await this.deps.stopBeforeDelete(kept);
        for (const row of kept) {
          try {
            await host.ops().deleteFile(row.nodeId);
            this.deps.removeRow(row.nodeId);
            result.deleted.push(row.slot as number);
          } catch {
            result.failed.push(row.slot as number);
          }
        }
        sessionLog('info', `[FileManager] Bulk delete complete: count=${result.deleted.length}`);
        void appAnalytics.trackFileDeleted({ fileCount: result.deleted.length });
        await this.refreshCount();
        return null;
      })
      .catch((error: unknown) => {
        if (!isDeviceBusyError(error)) throw error;
        return error.message;
      });
    if (refusal !== null) {
      // another tool holds the device: nothing was deleted, and the page says why
      host.update({ error: refusal });
      result.refused.push(...slots.filter((slot) => host.rowOf(slot)));
    }
    return result;
  }

  /** Writes a bin item into `target` with every setting it had, and takes it out of the bin. */
  async restore(item: RecycleBinItem, target: number): Promise<void> {
    const { host } = this;
    const folder = host.getState().soundsFolderId;
    if (!host.deviceConnected() || folder == null)
      throw new Error('Device not connected. Please connect a device first.');
    await this.deps.writing('the recycle bin restore', async () => {
      sessionLog('info', `[FileManager] Recycle bin restore: slot=${item.slot}`);
      const fresh = await getRecycleBinItem(item.key);
      if (!fresh) throw new Error('Failed to restore: sample not found in recycle bin');
      host.update({
        restoring: { slot: target, text: `Restoring "${fresh.name}" to slot ${target}...` },
      });
      this.deps.recentlyOperated.add(target);
      try {
        await this.keepSlot(target);
        const ops = host.ops();
        const nodeId = await ops.uploadRawFile(
          fresh.data,
          `${padSlot(target)}.pcm`,
          folder,
          target,
          undefined,
          false,
          null,
        );
        if (fresh.metadata) {
          await ops.setFileMetadata(nodeId, {
            ...writableMetadata(fresh.metadata),
            name: fresh.name,
            channels: fresh.metadata.channels || 1,
            samplerate: fresh.metadata.samplerate || 44_100,
            format: fresh.metadata.format || 's16',
          });
        }
        await removeFromRecycleBin(fresh.key);
      } catch (error) {
        sessionLog(
          'error',
          `[FileManager] Recycle bin restore failed: slot=${item.slot}, error=${errorText(error, 'Restore failed')}`,
        );
        throw error;
      } finally {
        host.update({ restoring: null });
      }
    });
  }
}
