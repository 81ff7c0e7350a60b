// Runs the background sample-cache sync while the device is idle: it starts three quiet
// seconds after a connect, pauses at every user operation, resumes after the next quiet
// spell, and is not restarted once it completed or failed. The quiet counts from the end of
// the last operation: a long one (a big upload) is not taken for idle time.
import { getSampleCacheStats, getSampleData } from '../cache/sampleCache';
import {
  createSampleCacheSync,
  listPcmSlots,
  type SampleCacheSync,
} from '../cache/SampleCacheSync';
import type { CacheSyncProgress } from '../cache/SampleCacheSync';
import type { DeviceConnectionLink } from '../connection/DeviceConnectionLink';
import type { SlotChange } from '../slots/slotChanges';
import type { SampleMetadata } from '../metadata/sampleMetadata';
import type { DeviceConnectionState } from './connectionState';
import { findSoundsFolder, readFolder } from './deviceOperations';

export const CACHE_SYNC_CHECK_INTERVAL_MS = 1_000;
export const CACHE_SYNC_IDLE_DELAY_MS = 3_000;

export interface CacheSyncHost {
  getState(): DeviceConnectionState;
  setState(change: Partial<DeviceConnectionState>): void;
  /** The connected link: the real connection or the simulated device. */
  link(): DeviceConnectionLink | null;
}

export class IdleCacheSync {
  private sync: SampleCacheSync | null = null;
  private soundsNodeId: number | null = null;
  private lastActivity = 0;
  /** User operations on the device that have begun and not ended. */
  private running = 0;
  private idleTimer: ReturnType<typeof setInterval> | null = null;
  private started = false;
  private suppressed = false;
  /** A write left slots unknown after the sync finished: it runs again at the next quiet. */
  private due = false;

  constructor(private readonly host: CacheSyncHost) {}

  /**
   * User work on the device begins: a running sync pauses, and none starts or resumes until
   * the returned function has been called (the work ended) and the quiet wait has passed.
   */
  noteActivity(): () => void {
    this.lastActivity = Date.now();
    this.running++;
    if (this.sync?.isActive()) this.sync.pause();
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      this.running--;
      this.lastActivity = Date.now();
    };
  }

  /** After a connect: the sync starts once the device has been quiet long enough. */
  watchIdle(): void {
    this.lastActivity = Date.now();
    this.started = false;
    this.stopIdleTimer();
    this.idleTimer = setInterval(this.idleTick, CACHE_SYNC_CHECK_INTERVAL_MS);
  }

  /**
   * A slot write of the device service ended: the sync's counts follow what the device holds
   * now (the service has already brought the store in line), a running sync leaves that slot
   * alone, and a slot the write left unknown is named as not checked until the sync runs again.
   */
  followSlot(change: SlotChange): void {
    const serial = this.host.getState().currentDevice?.serial;
    if (!serial || change.serial !== serial) return;
    this.sync?.forget(change.slot);
    const progress = this.host.getState().cacheSync;
    if (progress.state === 'idle') return;
    const present = (content: SlotChange['after']) => (content.kind === 'sound' ? 1 : 0);
    const unknown = change.before.kind === 'unknown' || change.after.kind === 'unknown';
    const slot = change.slot;
    const totalCount = Math.max(
      0,
      progress.totalCount + present(change.after) - present(change.before),
    );
    const uncheckedSlots = unknown
      ? [...new Set([...progress.uncheckedSlots, slot])].sort((a, b) => a - b)
      : progress.uncheckedSlots.filter((s) => s !== slot);
    const followed: CacheSyncProgress = {
      ...progress,
      totalCount,
      failedSlots: progress.failedSlots.filter((s) => s !== slot),
      deferredSlots: progress.deferredSlots.filter((s) => s !== slot),
      uncheckedSlots,
    };
    this.host.setState({ cacheSync: followed });
    if (unknown && progress.state !== 'syncing' && progress.state !== 'scanning') this.recheck();
    void getSampleCacheStats(serial).then((stats) => {
      const now = this.host.getState();
      if (now.currentDevice?.serial !== serial) return;
      const cachedCount = Math.min(stats.cachedCount, now.cacheSync.totalCount);
      this.host.setState({ cacheStats: stats, cacheSync: { ...now.cacheSync, cachedCount } });
    });
  }

  /** The sync checks the device again at the next quiet spell (it had finished). */
  private recheck(): void {
    this.due = true;
    if (this.idleTimer === null)
      this.idleTimer = setInterval(this.idleTick, CACHE_SYNC_CHECK_INTERVAL_MS);
  }

  /** The connection ended or changed: stop watching, stop the sync, forget the folder. */
  reset(): void {
    this.stopIdleTimer();
    this.due = false;
    this.started = false;
    this.dropSync();
    this.soundsNodeId = null;
  }

  private stopIdleTimer(): void {
    if (this.idleTimer !== null) clearInterval(this.idleTimer);
    this.idleTimer = null;
  }

  private readonly idleTick = (): void => {
    if (this.suppressed || this.running > 0) return;
    if (Date.now() - this.lastActivity < CACHE_SYNC_IDLE_DELAY_MS) return;
    const syncState = this.host.getState().cacheSync.state;
    if ((syncState === 'complete' || syncState === 'error') && this.due) {
      this.due = false;
      void this.startCacheSync();
      return;
    }
    if (syncState === 'complete' || syncState === 'error') {
      this.stopIdleTimer();
      return;
    }
    if (!this.started) {
      this.started = true;
      void this.startCacheSync();
    } else if (this.sync?.isActive() && syncState === 'paused') {
      this.sync.resume();
    }
  };

  private dropSync(): void {
    this.sync?.stop();
    this.sync = null;
  }

  suppress = (): void => {
    this.suppressed = true;
    if (this.sync?.isActive()) this.sync.pause();
  };

  unsuppress = (): void => {
    this.suppressed = false;
    this.lastActivity = Date.now();
  };

  pause = (): void => this.sync?.pause();
  resume = (): void => this.sync?.resume();
  stop = (): void => this.sync?.stop();

  startCacheSync = async (serialArg?: string): Promise<void> => {
    const link = this.host.link();
    if (link && !link.cachesSamples) return;
    const serial = serialArg ?? this.host.getState().currentDevice?.serial;
    if (!serial) {
      console.warn('[DeviceConnectionContext] No device serial for cache sync');
      return;
    }
    if (!link) {
      console.warn('[DeviceConnectionContext] No device connection for cache sync');
      return;
    }
    this.dropSync();
    try {
      this.soundsNodeId ??= await findSoundsFolder(link);
      if (this.soundsNodeId === null) {
        console.error('[DeviceConnectionContext] Could not find sounds folder');
        return;
      }
      const files = listPcmSlots(await readFolder(link, this.soundsNodeId));
      if (this.host.link() !== link) return;
      const sync = createSampleCacheSync(
        serial,
        (id, progress, signal) => link.downloadFile(id, progress, signal),
        (id) => link.getFileMetadata(id),
        {
          onProgress: (progress) => {
            if (this.sync === sync) this.host.setState({ cacheSync: progress });
          },
          onComplete: () => {
            void getSampleCacheStats(serial).then((stats) => {
              if (this.sync === sync) this.host.setState({ cacheStats: stats });
            });
          },
          onError: (error) => console.error('[DeviceConnectionContext] Cache sync error:', error),
        },
      );
      this.sync = sync;
      await sync.startSync(files);
    } catch (error) {
      console.error('[DeviceConnectionContext] Cache sync error:', error);
    }
  };

  getCachedSample = async (
    slot: number,
  ): Promise<{ data: Uint8Array; metadata: SampleMetadata | null } | null> => {
    if (this.host.link()?.cachesSamples === false) return null;
    const serial = this.host.getState().currentDevice?.serial;
    if (!serial) {
      console.warn('[DeviceConnectionContext] No device serial for cache lookup');
      return null;
    }
    const row = await getSampleData(serial, slot);
    return row ? { data: row.data, metadata: row.metadata } : null;
  };
}
