// Deleting slots' sounds and restoring bin items, through the device's conditional write: each
// states the sound the row showed, the device service keeps what it deletes or replaces in the
// recycle bin first, and a slot that holds another sound than the row showed is left alone.
import { appAnalytics, errorText, sessionLog, toErrorInfo } from '../../core';
import {
  getRecycleBinCount,
  getRecycleBinItem,
  isDeviceBusyError,
  isSlotChangedError,
  isSlotWriteError,
  removeFromRecycleBin,
  SlotKeepError,
  writableMetadata,
  type CachedFileEntry,
  type RecycleBinItem,
  type SlotWriteResult,
  CONNECT_A_DEVICE_FIRST,
} from '../../device';
import { LIST_READ_SINCE, padSlot, seenRecord, slotDisplayName } from '../model/slotModel';
import { type ControllerHost } from './controllerHost';
import { deleteNotKnownText, type BulkDeleteResult } from './deleteTexts';

export type { BulkDeleteResult };

export interface BinDeps {
  host: ControllerHost;
  /** A user action that writes: it holds the device, background reading paused. */
  writing<T>(name: string, work: () => Promise<T>): Promise<T>;
  stopBeforeDelete(rows: CachedFileEntry[]): Promise<void>;
  removeRow(nodeId: number): void;
  recentlyOperated: Set<number>;
}

/** One slot's delete, told as the bulk result counts it. */
type DeleteOne = 'deleted' | 'failed' | 'refused' | 'changed' | 'unknown';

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

  /** The conditional delete of the sound a row shows; its bin copy is made by the service. */
  private deleteRow(row: CachedFileEntry): Promise<SlotWriteResult> {
    return this.host.ops().deleteSound({
      slot: row.slot as number,
      seen: seenRecord(row),
      nodeId: row.nodeId,
      // a row not read yet has no name of its own: the device's record names the copy then
      label: slotDisplayName(row) || undefined,
      since: LIST_READ_SINCE,
    });
  }

  /**
   * Deletes one row's sound; answers how it ended and the text saying so (none when deleted).
   * The row follows what the device holds afterwards (the service tells it).
   */
  private async deleteOne(row: CachedFileEntry): Promise<{ kind: DeleteOne; text: string | null }> {
    const slot = row.slot as number;
    const name = slotDisplayName(row, `slot ${slot}`);
    try {
      const result = await this.deleteRow(row);
      if (result.status !== 'deleted') return { kind: 'changed', text: null };
      this.deps.removeRow(row.nodeId);
      return { kind: 'deleted', text: null };
    } catch (error) {
      if (isDeviceBusyError(error)) throw error;
      const text = errorText(error, 'Delete failed');
      if (error instanceof SlotKeepError) {
        sessionLog(
          'error',
          `[FileManager] Delete refused, no recycle bin copy: slot=${slot}, error=${error.reason}`,
        );
        return {
          kind: 'refused',
          text: `"${name}" was not deleted: its copy could not be kept in the recycle bin (${error.reason}). Check that the device is connected and the computer has free space, then try again.`,
        };
      }
      if (isSlotChangedError(error)) return { kind: 'changed', text };
      sessionLog('error', `[FileManager] Delete failed: slot=${slot}, error=${text}`);
      void appAnalytics.trackError('delete_failed', 'file_manager', toErrorInfo(error));
      if (isSlotWriteError(error) && error.outcome === 'deleted') {
        this.deps.removeRow(row.nodeId);
        return { kind: 'deleted', text: null };
      }
      if (isSlotWriteError(error) && error.outcome === 'unknown')
        return { kind: 'unknown', text: deleteNotKnownText(slot, text) };
      return { kind: 'failed', text };
    }
  }

  /** Deletes one slot's sound after keeping its copy; resolves to whether it was deleted. */
  async deleteSlot(slot: number): Promise<{ deleted: boolean; refused?: string }> {
    const { host } = this;
    const row = host.rowOf(slot);
    if (!row || !host.deviceConnected()) return { deleted: false };
    return this.deps
      .writing('the delete', async () => {
        host.update({ error: null });
        sessionLog('info', `[FileManager] Delete started: slot=${slot}, nodeId=${row.nodeId}`);
        try {
          await this.deps.stopBeforeDelete([row]);
          const { kind, text } = await this.deleteOne(row);
          if (kind === 'deleted') {
            sessionLog('info', `[FileManager] Delete complete: slot=${slot}`);
            void appAnalytics.trackFileDeleted({ fileCount: 1 });
            return { deleted: true };
          }
          if (text) host.update({ error: text });
          return kind === 'refused' || kind === 'changed'
            ? { deleted: false, refused: text ?? undefined }
            : { deleted: false };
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

  /**
   * Deletes several slots; a slot whose copy could not be kept, or that holds another sound than
   * its row showed, is left on the device. Each slot is told by how it ended.
   */
  async deleteSlots(slots: number[]): Promise<BulkDeleteResult> {
    const { host } = this;
    const result: BulkDeleteResult = {
      deleted: [],
      failed: [],
      refused: [],
      changed: [],
      unknown: [],
      failedReason: null,
    };
    const refusal = await this.deps
      .writing('the bulk delete', async () => {
        host.update({ error: null });
        sessionLog('info', `[FileManager] Bulk delete started: count=${slots.length}`);
        const rows = slots.map((slot) => host.rowOf(slot)).filter((r) => r !== undefined);
        await this.deps.stopBeforeDelete(rows);
        for (const row of rows) {
          const { kind, text } = await this.deleteOne(row);
          result[kind].push(row.slot as number);
          if (kind === 'failed') result.failedReason = text;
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

  /**
   * Writes a bin item into `target` with every setting it had, and takes it out of the bin; a
   * sound in `target` goes to the bin first.
   */
  async restore(item: RecycleBinItem, target: number): Promise<void> {
    const { host } = this;
    const folder = host.getState().soundsFolderId;
    if (!host.deviceConnected() || folder == null) throw new Error(CONNECT_A_DEVICE_FIRST);
    const row = host.rowOf(target);
    await this.deps.writing('the recycle bin restore', async () => {
      sessionLog('info', `[FileManager] Recycle bin restore: slot=${item.slot}`);
      const fresh = await getRecycleBinItem(item.key);
      if (!fresh) throw new Error('Failed to restore: sample not found in recycle bin');
      host.update({
        restoring: { slot: target, text: `Restoring "${fresh.name}" to slot ${target}...` },
      });
      this.deps.recentlyOperated.add(target);
      try {
        const metadata = fresh.metadata
          ? {
              ...writableMetadata(fresh.metadata),
              name: fresh.name,
              channels: fresh.metadata.channels || 1,
              samplerate: fresh.metadata.samplerate || 44_100,
              format: fresh.metadata.format || 's16',
            }
          : null;
        await host.ops().writeSound({
          slot: target,
          seen: seenRecord(row),
          nodeId: row && row.nodeId >= 0 ? row.nodeId : undefined,
          bytes: fresh.data,
          name: `${padSlot(target)}.pcm`,
          metadata,
          folder,
          label: row ? slotDisplayName(row) : undefined,
          since: LIST_READ_SINCE,
        });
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
