// Copies a device's sounds into the sample cache in the background, one file at a time,
// pausing whenever the user works with the device; each download is checked against the
// device's checksum, and the progress counts only what the cache really holds.
import type { DownloadResult, ProgressCallback } from '../connection/ConnectedDevice';
import { readVerifiedSound } from '../connection/verifiedSoundRead';
import type { SampleMetadata } from '../metadata/sampleMetadata';
import type { DeviceFileEntry } from '../protocol/parsers';
import {
  deleteSampleData,
  getSampleCacheEntries,
  setSampleData,
  type SampleMetaRow,
} from './sampleCache';
import { slotFromPcmName } from './slotNames';
import { errorText } from '../../core';

export type CacheSyncState = 'idle' | 'scanning' | 'syncing' | 'paused' | 'complete' | 'error';

export interface CacheSyncProgress {
  state: CacheSyncState;
  /** Sounds of the device the cache holds, matching the device: kept before or stored now. */
  cachedCount: number;
  totalCount: number;
  currentSlot: number | null;
  bytesDownloaded: number;
  totalBytes: number;
  /** Slots this run could not store: the device refused them or they never read back whole. */
  failedSlots: readonly number[];
  /** Slots a pause interrupted: the next run fetches them. */
  deferredSlots: readonly number[];
  /**
   * Slots a write left unknown since this run checked them (the device stopped answering
   * mid-write): the store holds nothing for them until the next run, which is due.
   */
  uncheckedSlots: readonly number[];
  error?: string;
}

export const IDLE_CACHE_SYNC_PROGRESS: CacheSyncProgress = Object.freeze({
  state: 'idle',
  cachedCount: 0,
  totalCount: 0,
  currentSlot: null,
  bytesDownloaded: 0,
  totalBytes: 0,
  failedSlots: Object.freeze([]),
  deferredSlots: Object.freeze([]),
  uncheckedSlots: Object.freeze([]),
}) as CacheSyncProgress;

export interface PcmSlot {
  nodeId: number;
  name: string;
  size: number;
  slot: number;
  /** Metadata already read from the device during this run. */
  metadata?: SampleMetadata | null;
}

export type SyncDownload = (
  fileId: number,
  onProgress?: ProgressCallback,
  signal?: AbortSignal,
) => Promise<DownloadResult>;
export type SyncMetadataReader = (fileId: number) => Promise<SampleMetadata | null>;

export interface SampleCacheSyncCallbacks {
  onProgress?(progress: CacheSyncProgress): void;
  onComplete?(): void;
  onError?(error: unknown): void;
  onSampleCached?(slot: number, bytes: number): void;
}

export const PAUSE_POLL_MS = 500;
export const BETWEEN_FILES_MS = 50;

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function listPcmSlots(entries: ReadonlyArray<DeviceFileEntry>): PcmSlot[] {
  const slots: PcmSlot[] = [];
  for (const e of entries) {
    if (e.isDirectory || !/\.pcm$/i.test(e.name)) continue;
    const slot = slotFromPcmName(e.name);
    if (slot !== null) slots.push({ nodeId: e.nodeId, name: e.name, size: e.size, slot });
  }
  return slots.sort((a, b) => a.slot - b.slot);
}

function isAbort(error: unknown, signal: AbortSignal): boolean {
  return signal.aborted || (error instanceof Error && error.name === 'AbortError');
}

export class SampleCacheSync {
  private running = false;
  private paused = false;
  private stopRequested = false;
  private controller: AbortController | null = null;
  private progress: CacheSyncProgress = { ...IDLE_CACHE_SYNC_PROGRESS };
  /** Slots a write changed during this run: the store already follows them, none is fetched. */
  private readonly written = new Set<number>();

  constructor(
    readonly serial: string,
    private readonly download: SyncDownload,
    private readonly readMetadata: SyncMetadataReader,
    private readonly callbacks: SampleCacheSyncCallbacks = {},
  ) {}

  getProgress(): CacheSyncProgress {
    return { ...this.progress };
  }

  isActive(): boolean {
    return this.running;
  }

  private update(change: Partial<CacheSyncProgress>): void {
    this.progress = { ...this.progress, ...change };
    this.callbacks.onProgress?.(this.getProgress());
  }

  pause(): void {
    if (!this.running || this.paused) return;
    this.paused = true;
    this.controller?.abort();
    this.update({ state: 'paused' });
  }

  resume(): void {
    if (!this.running || !this.paused) return;
    this.paused = false;
    this.update({ state: 'syncing' });
  }

  stop(): void {
    if (!this.running) return;
    this.stopRequested = true;
    this.controller?.abort();
  }

  /**
   * A slot write changed `slot` during this run: the device service has brought the store in
   * line (or left the slot unknown for the next run), so this run neither fetches nor counts
   * it as failed.
   */
  forget(slot: number): void {
    if (!this.running) return;
    this.written.add(slot);
    if (this.progress.currentSlot === slot) this.controller?.abort();
  }

  async startSync(files: PcmSlot[]): Promise<void> {
    if (this.running) return;
    this.running = true;
    this.paused = false;
    this.stopRequested = false;
    try {
      this.update({
        state: 'scanning',
        totalCount: files.length,
        cachedCount: 0,
        bytesDownloaded: 0,
        failedSlots: [],
        deferredSlots: [],
        uncheckedSlots: [],
      });
      const { toDownload, cached, toDelete } = await this.compareWithCache(files);
      if (!this.stopRequested) await this.enrichWithMetadata(cached, toDownload);
      toDownload.sort((a, b) => a.slot - b.slot);
      this.update({
        cachedCount: cached.length,
        totalCount: files.length,
        totalBytes: toDownload.reduce((sum, f) => sum + f.size, 0),
      });
      for (const slot of toDelete) {
        if (this.stopRequested) break;
        await deleteSampleData(this.serial, slot);
      }
      if (toDownload.length > 0 && !this.stopRequested) {
        // A pause during the checks above stays visible, so the idle timer can resume it.
        this.update({ state: this.paused ? 'paused' : 'syncing' });
        await this.downloadAll(toDownload);
      }
      if (!this.stopRequested) {
        const { failedSlots, deferredSlots } = this.progress;
        if (failedSlots.length > 0)
          console.warn(
            `[SampleCacheSync] Not cached, could not be read: slots ${failedSlots.join(', ')}`,
          );
        this.update({ state: 'complete', currentSlot: null });
        this.callbacks.onComplete?.();
        if (deferredSlots.length > 0)
          console.info(
            `[SampleCacheSync] Left for the next run: slots ${deferredSlots.join(', ')}`,
          );
      }
    } catch (error) {
      const message = errorText(error, 'Unknown error');
      this.update({ state: 'error', error: message });
      console.error('[SampleCacheSync] Sync error:', error);
      this.callbacks.onError?.(error);
    } finally {
      this.running = false;
      this.paused = false;
      this.stopRequested = false;
      this.controller = null;
      this.written.clear();
    }
  }

  private async compareWithCache(files: PcmSlot[]) {
    const rows = await getSampleCacheEntries(this.serial);
    const bySlot = new Map<number, SampleMetaRow>(rows.map((r) => [r.slot, r]));
    const toDownload: PcmSlot[] = [];
    const cached: Array<{ file: PcmSlot; row: SampleMetaRow }> = [];
    for (const file of files) {
      const row = bySlot.get(file.slot);
      if (!row || row.size !== file.size) toDownload.push(file);
      else cached.push({ file, row });
    }
    const onDevice = new Set(files.map((f) => f.slot));
    const toDelete = rows.filter((r) => !onDevice.has(r.slot)).map((r) => r.slot);
    return { toDownload, cached, toDelete };
  }

  // Same size is not proof of the same sound: compare the device's checksum with the stored one.
  private async enrichWithMetadata(
    cached: Array<{ file: PcmSlot; row: SampleMetaRow }>,
    toDownload: PcmSlot[],
  ): Promise<void> {
    let mismatches = 0;
    for (let i = 0; i < cached.length && !this.stopRequested;) {
      const { file, row } = cached[i];
      if (row.checksum === null || row.checksum === undefined) {
        i++;
        continue;
      }
      try {
        const metadata = await this.readMetadata(file.nodeId);
        const crc = metadata?.crc;
        if (crc !== undefined && crc !== null && crc !== row.checksum) {
          cached.splice(i, 1);
          toDownload.push({ ...file, metadata });
          mismatches++;
          continue;
        }
      } catch (error) {
        console.warn(`[SampleCacheSync] Metadata check failed for slot ${file.slot}:`, error);
      }
      i++;
    }
    if (mismatches > 0)
      console.warn(`[SampleCacheSync] CRC mismatch: ${mismatches} file(s) need re-download`);
  }

  private async waitWhilePaused(): Promise<void> {
    while (this.paused && !this.stopRequested) await sleep(PAUSE_POLL_MS);
  }

  private async downloadAll(files: PcmSlot[]): Promise<void> {
    for (const file of files) {
      if (this.stopRequested) return;
      await this.waitWhilePaused();
      if (this.stopRequested) return;
      if (this.written.has(file.slot)) continue;
      this.update({ currentSlot: file.slot });
      const controller = new AbortController();
      this.controller = controller;
      try {
        const sound = await readVerifiedSound(
          {
            // without a record the bytes cannot be checked; they are stored under no checksum
            readMetadata: () =>
              this.readMetadata(file.nodeId).catch((error: unknown) => {
                console.warn(
                  `[SampleCacheSync] Metadata read failed for slot ${file.slot}:`,
                  error,
                );
                return null;
              }),
            download: async () =>
              (await this.download(file.nodeId, undefined, controller.signal)).data,
          },
          {
            slot: file.slot,
            known: file.metadata,
            // a pause or a stop ends the read before its next request
            beforeRequest: () => {
              if (controller.signal.aborted)
                throw new DOMException('Download aborted', 'AbortError');
            },
            logTag: 'SampleCacheSync',
          },
        );
        // a write of this slot since its download began keeps the store itself
        if (this.written.has(file.slot)) continue;
        await setSampleData(
          this.serial,
          file.slot,
          file.nodeId,
          sound.data,
          sound.metadata,
          sound.crc,
        );
        this.update({
          bytesDownloaded: this.progress.bytesDownloaded + sound.data.length,
          cachedCount: this.progress.cachedCount + 1,
        });
        this.callbacks.onSampleCached?.(file.slot, sound.data.length);
        await sleep(BETWEEN_FILES_MS);
      } catch (error) {
        if (this.written.has(file.slot)) continue;
        if (isAbort(error, controller.signal))
          this.update({ deferredSlots: [...this.progress.deferredSlots, file.slot] });
        else {
          console.error(`[SampleCacheSync] Failed to download slot ${file.slot}:`, error);
          this.update({ failedSlots: [...this.progress.failedSlots, file.slot] });
        }
      } finally {
        if (this.controller === controller) this.controller = null;
      }
    }
  }
}

export function createSampleCacheSync(
  serial: string,
  download: SyncDownload,
  readMetadata: SyncMetadataReader,
  callbacks?: SampleCacheSyncCallbacks,
): SampleCacheSync {
  return new SampleCacheSync(serial, download, readMetadata, callbacks);
}
