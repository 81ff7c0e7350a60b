// The file manager's device work for one connected device: the list loader (cached rows
// first, then the device listing, then metadata in the background, giving way to every user
// action), preview, downloads, deletion through the recycle bin, and restore. Its writes hold
// the device's write gate, and its rows follow what other tools' jobs wrote.
import { getProjectCache, syncProjectCache } from '../../project-codec';
import { appAnalytics, sessionLog } from '../../core';
import {
  ROOT_FOLDER_NODE_ID,
  getDeviceCache,
  estimateSampleDuration,
  getSampleCacheEntries,
  isRomLockedFactorySound,
  saveDeviceCache,
  SampleWriteBatch,
  setSampleData,
  type CachedFileEntry,
  type DeviceConnectionApi,
  type DeviceJob,
  type DeviceJobEnd,
  type DeviceJobOptions,
  type RunDeviceJob,
  type SampleMetadata,
  isDeviceBusyError,
  writableMetadata,
} from '../../device';
import { isQueuedRow, padSlot, slotDisplayName } from '../model/slotModel';
import {
  addToRecycleBin,
  cleanupRecycleBin,
  getRecycleBinCount,
  getRecycleBinItem,
  removeFromRecycleBin,
  type RecycleBinItem,
} from '../recycle-bin/recycleBinStore';
import { createWavFile } from '../transfer/soundFiles';
import { cachedMetadataDiffers, planListSync, type SlotOverride } from './listSync';
import {
  readSlotSound,
  type RunStoreWrites,
  type SlotDownloadRun,
  type SoundBytesRead,
} from './slotSoundReads';

export type { SlotDownloadRun };

export type DeviceOps = Pick<
  DeviceConnectionApi,
  | 'listFiles'
  | 'getFileMetadata'
  | 'downloadFile'
  | 'deleteFile'
  | 'uploadRawFile'
  | 'uploadFile'
  | 'setFileMetadata'
  | 'playFile'
  | 'stopPlayback'
>;

export interface DownloadProgress {
  current: number;
  total: number;
  label?: string;
}

export interface FileManagerState {
  serial: string | null;
  product: string | null;
  files: CachedFileEntry[];
  soundsFolderId: number | null;
  isLoading: boolean;
  isSyncing: boolean;
  isLoadingMetadata: boolean;
  error: string | null;
  recycleBinCount: number;
  playingSlot: number | null;
  bufferingSlot: number | null;
  download: DownloadProgress | null;
  /** Text shown on the row a restore is writing into. */
  restoring: { slot: number; text: string } | null;
  /** Slot number (as text) → ids of the device projects using it; null until known. */
  projectUsage: Record<string, string[]> | null;
  /** The rows come from the demo device: shown, never written. */
  demo: boolean;
}

export const INITIAL_FILE_MANAGER_STATE: FileManagerState = {
  serial: null,
  product: null,
  files: [],
  soundsFolderId: null,
  isLoading: false,
  isSyncing: false,
  isLoadingMetadata: false,
  error: null,
  recycleBinCount: 0,
  playingSlot: null,
  bufferingSlot: null,
  download: null,
  restoring: null,
  projectUsage: null,
  demo: false,
};

const PROJECT_USAGE_MAX_AGE_MS = 24 * 60 * 60 * 1000;

/** Plays a finished WAV on the computer; resolves once playback has started. */
export interface ComputerPreview {
  play(wav: Uint8Array, onEnded: () => void): Promise<number>;
  stop(): void;
}

export interface ControllerDeps {
  ops: () => DeviceOps;
  /** Runs a job holding the device's write gate; absent where nothing else writes (tests). */
  runDeviceJob?: RunDeviceJob;
  /** Why a job started now would be refused (another one holds the device), or null. */
  deviceRefusal?: () => string | null;
  isConnected: () => boolean;
  preview: ComputerPreview;
  retentionDays: () => Promise<number>;
  now?: () => number;
  /** Read the device's projects for slot usage after connecting (default true). */
  projectUsage?: boolean;
}

export type PlaybackLocation = 'device' | 'computer';

const CACHE_SAVE_DELAY_MS = 500;
const TAB_FIRST_DELAY_MS = 100;
const DEVICE_PLAY_FALLBACK_S = 20;

const errorText = (error: unknown, fallback: string): string =>
  (error instanceof Error ? error.message : typeof error === 'string' ? error : '') || fallback;

const errorInfo = (error: unknown) => ({
  message: error instanceof Error ? error.message : String(error),
  stack: error instanceof Error ? error.stack : undefined,
});

export class FileManagerController {
  private state: FileManagerState = INITIAL_FILE_MANAGER_STATE;
  private readonly listeners = new Set<() => void>();
  private pending: CachedFileEntry[] = [];
  private validation: CachedFileEntry[] = [];
  private paused = false;
  private inProgress = false;
  private saveTimer: ReturnType<typeof setTimeout> | null = null;
  private savePending = false;
  private loadedFor: unknown = null;
  private playRequest = 0;
  private playTimer: ReturnType<typeof setTimeout> | null = null;
  private connectionGeneration = 0;
  readonly recentlyOperated = new Set<number>();
  private projectUsageDue = false;
  /** A project of this device was written since its usage was read. */
  private usageStale = false;
  /** Operations of the job this page holds the device with, while it holds it. */
  private jobOps: DeviceOps | null = null;
  private readonly ownJobs = new Set<number>();
  /** Jobs of this page waiting for the device. */
  private waitingJobs = 0;
  /** Another tool's job wrote to the device since the rows were read. */
  private listStale = false;
  /** The rows a queued file's placeholder stands over, by slot: what the upload replaces. */
  private readonly displaced = new Map<number, CachedFileEntry>();

  constructor(private readonly deps: ControllerDeps) {}

  getState = (): FileManagerState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(change: Partial<FileManagerState>): void {
    // a change that changes nothing (a run clearing an error that is not there) draws nothing
    const keys = Object.keys(change) as (keyof FileManagerState)[];
    if (keys.every((key) => Object.is(this.state[key], change[key]))) return;
    this.state = { ...this.state, ...change };
    for (const listener of this.listeners) listener();
  }

  private now(): number {
    return this.deps.now?.() ?? Date.now();
  }

  rowOf(slot: number): CachedFileEntry | undefined {
    return this.state.files.find((f) => f.slot === slot && !f.isDirectory);
  }

  isConnected(): boolean {
    return this.deps.isConnected() && !this.state.demo;
  }

  /** The device operations: while this page holds the device, those of its job. */
  ops(): DeviceOps {
    return this.jobOps ?? this.deps.ops();
  }

  /**
   * Operations that take `ops()` at each call, for work that keeps them from before it holds
   * the device: once it does, they write as its job.
   */
  readonly liveOps: DeviceOps = {
    listFiles: (...a: Parameters<DeviceOps['listFiles']>) => this.ops().listFiles(...a),
    getFileMetadata: (id) => this.ops().getFileMetadata(id),
    downloadFile: (...a: Parameters<DeviceOps['downloadFile']>) => this.ops().downloadFile(...a),
    deleteFile: (id) => this.ops().deleteFile(id),
    uploadRawFile: (...a) => this.ops().uploadRawFile(...a),
    uploadFile: (...a) => this.ops().uploadFile(...a),
    setFileMetadata: (id, metadata) => this.ops().setFileMetadata(id, metadata),
    playFile: (id) => this.ops().playFile(id),
    stopPlayback: (id) => this.ops().stopPlayback(id),
  };

  /**
   * Runs `work` holding the device's write gate, so no other tool writes meanwhile; every
   * write of this page in that time is the job's. Refused (or, asked to, waiting) while
   * another job holds the device.
   */
  async holdDevice<T>(
    name: string,
    work: (job: DeviceJob | null) => Promise<T>,
    options: DeviceJobOptions = {},
  ): Promise<T> {
    const run = this.deps.runDeviceJob;
    if (!run) return work(null);
    let granted = false;
    this.waitingJobs++;
    try {
      return await run(
        name,
        async ({ job, ops }) => {
          granted = true;
          this.waitingJobs--;
          this.ownJobs.add(job.id);
          this.jobOps = ops;
          try {
            return await work(job);
          } finally {
            this.jobOps = null;
          }
        },
        options,
      );
    } finally {
      if (!granted) this.waitingJobs--;
    }
  }

  /**
   * A device job ended. One of another tool's that wrote makes the rows stale: they are read
   * again now when the page shows them and none of its own jobs waits to run (that one reads
   * them first), else on the next visit.
   */
  jobEnded(end: DeviceJobEnd): void {
    if (this.ownJobs.delete(end.id) || end.writes === 0) return;
    if (!this.state.serial || this.state.demo || this.loadedFor === null) return;
    this.listStale = true;
    if (this.waitingJobs === 0 && this.listeners.size > 0) void this.reloadIfStale();
  }

  /** Why a write started now would be refused, another job holding the device; else null. */
  deviceRefusal(): string | null {
    return this.deps.deviceRefusal?.() ?? null;
  }

  /** Reads the rows again when another tool wrote since; answers whether it did. */
  async reloadIfStale(): Promise<boolean> {
    if (!this.listStale) return false;
    this.listStale = false;
    await this.loadFiles();
    return true;
  }

  /** The row a queued file's placeholder stands over, else the slot's row. */
  heldRow(slot: number): CachedFileEntry | undefined {
    const row = this.rowOf(slot);
    return row && isQueuedRow(row) ? this.displaced.get(slot) : row;
  }

  /** Puts (or replaces) the row of a slot at once, before the next listing confirms it. */
  putRow(row: CachedFileEntry): void {
    const others = this.state.files.filter((f) => f.slot !== row.slot || f.isDirectory);
    this.set({ files: [...others, row] });
    this.scheduleCacheSave();
  }

  /**
   * Uploads raw PCM with its metadata into a slot and keeps the downloaded-sample store in
   * step; answers the sound's node id.
   */
  async writeSlotSound(
    slot: number,
    pcm: Uint8Array,
    metadata: SampleMetadata,
    onProgress?: (sent: number, total: number) => void,
  ): Promise<number> {
    const { serial, soundsFolderId } = this.state;
    if (soundsFolderId == null)
      throw new Error('Sounds folder not discovered. Please reload files first.');
    const nodeId = await this.ops().uploadRawFile(
      pcm,
      metadata.name ?? `${padSlot(slot)}.pcm`,
      soundsFolderId,
      slot,
      onProgress,
      false,
      metadata,
    );
    if (serial) await setSampleData(serial, slot, nodeId, pcm, metadata).catch(() => undefined);
    return nodeId;
  }

  /** Rows standing in for files still waiting in the upload queue. */
  putPlaceholders(slots: number[]): void {
    const now = this.now();
    const taken = new Set(slots);
    for (const slot of slots) {
      const row = this.rowOf(slot);
      if (row && !isQueuedRow(row)) this.displaced.set(slot, row);
    }
    this.set({
      files: [
        ...this.state.files.filter((f) => f.slot == null || !taken.has(f.slot)),
        ...slots.map((slot) => ({
          nodeId: -slot,
          flags: 0,
          size: 0,
          name: `${padSlot(slot)}.pcm`,
          isDirectory: false,
          slot,
          metadata: null,
          sampleName: 'Queued...',
          cachedAt: now,
        })),
      ],
    });
  }

  removePlaceholders(slots: number[]): void {
    const drop = new Set(slots);
    for (const slot of slots) this.displaced.delete(slot);
    this.set({
      files: this.state.files.filter(
        (f) => !(isQueuedRow(f) && f.slot != null && drop.has(f.slot)),
      ),
    });
  }

  /**
   * Keeps the sound a write is about to replace in the recycle bin. A failure stops the write:
   * nothing is overwritten without its copy.
   */
  async keepSlotInBin(slot: number): Promise<void> {
    // a queued file's placeholder stands over the sound its upload replaces
    const row = this.heldRow(slot);
    if (!row) return;
    try {
      await this.keepCopy(row);
    } catch (error) {
      throw new Error(
        `Slot ${slot} was not overwritten: its current sound could not be kept in the recycle bin (${errorText(error, 'unknown error')}).`,
      );
    }
    await this.refreshRecycleBinCount();
  }

  async keepBytesInBin(
    slot: number,
    nodeId: number,
    bytes: Uint8Array,
    metadata: SampleMetadata | null,
  ): Promise<void> {
    const serial = this.state.serial;
    if (!serial) throw new Error('No device serial');
    await addToRecycleBin(
      serial,
      slot,
      nodeId,
      metadata?.name || `slot ${slot}`,
      bytes,
      metadata,
      this.now(),
    );
    await this.refreshRecycleBinCount();
  }

  // ---- connection ----------------------------------------------------------------------

  /**
   * A device with this serial is connected: load its list once per connection, expire old
   * bin items. `connection` tells one connection from the next (a reconnect while the page
   * was closed must load again); it defaults to the serial.
   */
  async connected(
    serial: string,
    product: string | null,
    connection: unknown = serial,
  ): Promise<void> {
    if (this.loadedFor === connection && this.state.serial === serial) {
      if (this.usageStale) void this.syncProjectUsage(true);
      if (this.waitingJobs === 0) void this.reloadIfStale();
      return;
    }
    this.listStale = false;
    this.connectionGeneration++;
    this.loadedFor = connection;
    // Loading from the start: until the first listing the slots are unknown, not empty, and a
    // click on one must not try to write to a sounds folder that is not found yet.
    this.set({ ...INITIAL_FILE_MANAGER_STATE, serial, product, isLoading: true });
    const days = await this.deps.retentionDays().catch(() => 30);
    const removed = await cleanupRecycleBin(days, this.now());
    if (removed > 0)
      sessionLog('info', `[FileManager] Recycle bin clean-up removed ${removed} items`);
    this.projectUsageDue = this.deps.projectUsage !== false;
    await Promise.all([this.loadFiles(), this.refreshRecycleBinCount(), this.showProjectUsage()]);
  }

  /**
   * The device's projects are read for usage only once the sample details are in: the table is
   * usable first, and the project downloads do not hold up the rows.
   */
  private startProjectUsageWhenIdle(): void {
    if (!this.projectUsageDue || this.pending.length > 0) return;
    this.projectUsageDue = false;
    void this.syncProjectUsage(false);
  }

  /**
   * Shows the demo device's sounds. Nothing is cached, synced or written: the rows are only
   * there to look at.
   */
  async showDemo(product: string | null): Promise<void> {
    if (this.state.demo && this.loadedFor === 'demo') return;
    this.connectionGeneration++;
    this.loadedFor = 'demo';
    const generation = this.connectionGeneration;
    this.set({ ...INITIAL_FILE_MANAGER_STATE, product, demo: true, isLoading: true });
    try {
      const ops = this.ops();
      const root = await ops.listFiles(ROOT_FOLDER_NODE_ID);
      const sounds = root.find((e) => e.isDirectory && e.name.toLowerCase() === 'sounds');
      const listed = sounds ? await ops.listFiles(sounds.nodeId) : [];
      const rows: CachedFileEntry[] = [];
      for (const entry of planListSync(listed, []).rows) {
        const metadata = await ops.getFileMetadata(entry.nodeId).catch(() => null);
        rows.push({ ...entry, metadata, sampleName: metadata?.name ?? entry.sampleName });
      }
      if (generation === this.connectionGeneration)
        this.set({ files: rows, soundsFolderId: sounds?.nodeId ?? null });
    } catch (error) {
      if (generation === this.connectionGeneration)
        this.set({ error: errorText(error, 'Failed to load files from device') });
    } finally {
      if (generation === this.connectionGeneration) this.set({ isLoading: false });
    }
  }

  /**
   * Which projects use which slots: the stored project cache at once, rebuilt from the device
   * when it is older than a day (or `force`). Failures only reach the log: the table works
   * without it, it just cannot name projects.
   */
  /** Shows the stored project usage of the device; resolves to the stored cache. */
  private async showProjectUsage() {
    const serial = this.state.serial;
    if (!serial) return null;
    const cache = await getProjectCache(serial);
    if (this.state.serial !== serial) return null;
    this.set({
      projectUsage: cache
        ? Object.fromEntries([...cache.slotToProjects].map(([k, v]) => [String(k), v]))
        : null,
    });
    return cache;
  }

  /**
   * A project of a device was written (a set load, a push, a clear, a restore): its usage as
   * shown is no longer known. It shows as unknown and is read again on the next visit or
   * operation, not now: the write may be one of several still running.
   */
  projectsWritten(serial: string | null): void {
    if (serial !== null && serial !== this.state.serial) return;
    this.usageStale = true;
    this.set({ projectUsage: null });
  }

  async syncProjectUsage(force: boolean): Promise<void> {
    const serial = this.state.serial;
    if (!serial || this.state.demo) return;
    if (this.usageStale) force = true;
    this.usageStale = false;
    const show = () => this.showProjectUsage();
    try {
      const cache = await show();
      if (!force && cache && this.now() - cache.lastUpdated < PROJECT_USAGE_MAX_AGE_MS) return;
      if (!this.deps.isConnected()) return;
      const ops = this.ops();
      const root = await ops.listFiles(ROOT_FOLDER_NODE_ID);
      const folder = (name: string) =>
        root.find((e) => e.isDirectory && e.name.toLowerCase() === name)?.nodeId;
      const projects = folder('projects');
      const sounds = folder('sounds');
      if (projects == null || sounds == null) return;
      await syncProjectCache(serial, projects, sounds, {
        listFiles: (nodeId) => ops.listFiles(nodeId),
        downloadFile: (nodeId) => ops.downloadFile(nodeId),
      });
      await show();
    } catch (error) {
      sessionLog(
        'warn',
        `[FileManager] Project usage sync failed: ${errorText(error, 'unknown error')}`,
      );
    }
  }

  disconnected(): void {
    this.connectionGeneration++;
    this.loadedFor = null;
    this.pending = [];
    this.validation = [];
    this.paused = false;
    if (this.saveTimer) clearTimeout(this.saveTimer);
    this.saveTimer = null;
    this.savePending = false;
    this.clearPlayTimer();
    this.deps.preview.stop();
    this.set({ ...INITIAL_FILE_MANAGER_STATE });
  }

  async refreshRecycleBinCount(): Promise<void> {
    const serial = this.state.serial;
    if (!serial) return;
    const count = await getRecycleBinCount(serial);
    if (this.state.serial === serial) this.set({ recycleBinCount: count });
  }

  // ---- list loading --------------------------------------------------------------------

  async loadFiles(overrides?: SlotOverride[]): Promise<void> {
    if (this.state.demo) return;
    const serial = this.state.serial;
    if (!serial || !this.deps.isConnected()) {
      this.set({ error: 'Device not connected. Please connect a device first.', isLoading: false });
      return;
    }
    const generation = this.connectionGeneration;
    this.set({ error: null });
    const cache = await getDeviceCache(serial);
    if (generation !== this.connectionGeneration) return;
    if (overrides) this.set({ isSyncing: true });
    else if (cache && cache.files.length > 0)
      this.set({ files: cache.files, soundsFolderId: cache.soundsFolderId, isSyncing: true });
    else this.set({ isLoading: true });
    try {
      const ops = this.ops();
      const root = await ops.listFiles(ROOT_FOLDER_NODE_ID);
      const sounds = root.find((e) => e.isDirectory && e.name.toLowerCase() === 'sounds');
      if (!sounds) throw new Error('Could not find sounds folder on device');
      const listed = await ops.listFiles(sounds.nodeId);
      if (generation !== this.connectionGeneration) return;
      const plan = planListSync(listed, cache?.files ?? [], overrides);
      const c = plan.counts;
      sessionLog(
        'info',
        `Cache sync: ${c.unchanged} unchanged, ${c.added} added, ${c.changed} changed, ${c.removed} removed, ${c.metadataRetries} metadata retries`,
      );
      void appAnalytics.trackCacheSyncSummary({ ...c });
      this.displaced.clear();
      this.set({ files: plan.rows, soundsFolderId: sounds.nodeId });
      await saveDeviceCache({
        serial,
        soundsFolderId: sounds.nodeId,
        files: plan.rows,
        lastUpdated: this.now(),
      });
      this.pending = plan.pending;
      this.validation = plan.validation;
      if (this.pending.length > 0) void this.readPendingMetadata();
      else {
        this.startProjectUsageWhenIdle();
        void this.validateCachedMetadata();
      }
    } catch (error) {
      if (generation !== this.connectionGeneration) return;
      const text = errorText(error, 'Failed to load files from device');
      sessionLog('error', `[FileManager] File list load failed: error=${text}`);
      this.set({ error: text });
    } finally {
      if (generation === this.connectionGeneration)
        this.set({ isLoading: false, isSyncing: false });
    }
  }

  private updateRows(nodeId: number, change: (row: CachedFileEntry) => CachedFileEntry): void {
    this.set({ files: this.state.files.map((f) => (f.nodeId === nodeId ? change(f) : f)) });
  }

  private async readOne(file: CachedFileEntry): Promise<void> {
    try {
      const metadata = await this.ops().getFileMetadata(file.nodeId);
      this.updateRows(file.nodeId, (row) => ({
        ...row,
        metadata: metadata ?? null,
        sampleName: metadata?.name ?? row.sampleName,
      }));
    } catch (error) {
      const text = errorText(error, 'unknown error');
      this.updateRows(file.nodeId, (row) => ({ ...row, metadata: null }));
      sessionLog('warn', `Metadata fetch failed for slot ${file.slot ?? '?'}: ${text}`);
      void appAnalytics.trackMetadataFetchFailed(file.slot ?? -1, text);
    }
    this.scheduleCacheSave();
  }

  private async readPendingMetadata(): Promise<void> {
    if (this.inProgress || !this.deps.isConnected()) return;
    this.inProgress = true;
    this.set({ isLoadingMetadata: true });
    const generation = this.connectionGeneration;
    try {
      while (this.pending.length > 0) {
        if (this.paused || !this.deps.isConnected() || generation !== this.connectionGeneration)
          return;
        const file = this.pending.shift() as CachedFileEntry;
        const current = this.state.files.find((f) => f.nodeId === file.nodeId);
        if (current && current.metadata == null) await this.readOne(current);
      }
      this.set({ isLoadingMetadata: false });
      await this.flushCacheSave();
    } finally {
      this.inProgress = false;
    }
    this.startProjectUsageWhenIdle();
    if (this.validation.length > 0) void this.validateCachedMetadata();
  }

  private async validateCachedMetadata(): Promise<void> {
    if (this.inProgress || !this.deps.isConnected()) return;
    this.inProgress = true;
    const generation = this.connectionGeneration;
    try {
      while (this.validation.length > 0) {
        if (this.paused || !this.deps.isConnected() || generation !== this.connectionGeneration)
          return;
        const file = this.validation.shift() as CachedFileEntry;
        if (file.slot != null && this.recentlyOperated.has(file.slot)) continue;
        let fresh: SampleMetadata | null = null;
        try {
          fresh = await this.ops().getFileMetadata(file.nodeId);
        } catch {
          continue;
        }
        const current = this.state.files.find((f) => f.nodeId === file.nodeId);
        if (!fresh || !current?.metadata) continue;
        if (cachedMetadataDiffers(current.metadata, fresh)) {
          this.updateRows(file.nodeId, (row) => ({
            ...row,
            metadata: fresh,
            sampleName: fresh.name || row.sampleName,
          }));
          this.scheduleCacheSave();
        }
      }
      await this.flushCacheSave();
    } finally {
      this.inProgress = false;
    }
  }

  pauseMetadataLoading(): void {
    this.paused = true;
  }

  onUserActionComplete(): void {
    this.paused = false;
    if (this.pending.length > 0) void this.readPendingMetadata();
    else if (this.validation.length > 0) void this.validateCachedMetadata();
  }

  /** Reads the rows of a tab that still lack metadata before anything else. */
  async readTabFirst(start: number, end: number): Promise<void> {
    const inTab = (f: CachedFileEntry) => f.slot != null && f.slot >= start && f.slot <= end;
    const missing = this.state.files.filter(
      (f) => inTab(f) && !f.isDirectory && f.metadata === undefined,
    );
    if (missing.length === 0) return;
    this.pauseMetadataLoading();
    await new Promise((r) => setTimeout(r, TAB_FIRST_DELAY_MS));
    // wait for a running loop to finish its current read
    while (this.inProgress) await new Promise((r) => setTimeout(r, 20));
    const ids = new Set(missing.map((f) => f.nodeId));
    this.pending = this.pending.filter((f) => !ids.has(f.nodeId));
    this.inProgress = true;
    try {
      for (const file of missing) {
        if (!this.deps.isConnected()) break;
        await this.readOne(file);
      }
    } finally {
      this.inProgress = false;
    }
    this.onUserActionComplete();
    if (this.pending.length === 0 && this.validation.length === 0) {
      this.set({ isLoadingMetadata: false });
      this.scheduleCacheSave();
    }
  }

  scheduleCacheSave(): void {
    this.savePending = true;
    if (this.saveTimer) clearTimeout(this.saveTimer);
    this.saveTimer = setTimeout(() => void this.flushCacheSave(), CACHE_SAVE_DELAY_MS);
  }

  private async flushCacheSave(): Promise<void> {
    if (this.saveTimer) clearTimeout(this.saveTimer);
    this.saveTimer = null;
    if (!this.savePending) return;
    this.savePending = false;
    const { serial, soundsFolderId } = this.state;
    // rows standing in for queued uploads are not on the device: never cache them
    const files = this.state.files.filter((f) => f.nodeId >= 0);
    if (!serial || soundsFolderId == null || files.length === 0) return;
    await saveDeviceCache({ serial, soundsFolderId, files, lastUpdated: this.now() });
  }

  /** Runs a user action with background reading paused around it. */
  private async userAction<T>(work: () => Promise<T>): Promise<T> {
    this.pauseMetadataLoading();
    try {
      return await work();
    } finally {
      this.onUserActionComplete();
    }
  }

  /** A user action that writes: it holds the device for its run, background reading paused. */
  private writing<T>(name: string, work: () => Promise<T>): Promise<T> {
    return this.holdDevice(name, () => this.userAction(work));
  }

  // ---- sound bytes ---------------------------------------------------------------------

  /** The sound's bytes, checked against the device's checksum (`readSlotSound`). */
  private soundBytes(row: CachedFileEntry, read: SoundBytesRead = {}): Promise<Uint8Array> {
    return readSlotSound(this.deps.ops(), this.state.serial as string, row, read);
  }

  /** A slot's sound bytes as the device keeps them: the stored copy while it still matches. */
  async slotBytes(
    slot: number,
    onProgress?: (done: number, total: number) => void,
  ): Promise<Uint8Array> {
    const row = this.rowOf(slot);
    if (!row) throw new Error(`Slot ${slot} is empty`);
    return this.soundBytes(row, { onProgress, outcome: 'The editor was left as it was.' });
  }

  /** A WAV of a slot's sound for the user, its header telling the sound's real format. */
  async slotWav(
    slot: number,
    read: SoundBytesRead = {},
  ): Promise<{ name: string; wav: Uint8Array }> {
    const row = this.rowOf(slot);
    if (!row) throw new Error(`Slot ${slot} is empty`);
    const bytes = await this.soundBytes(row, read);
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
    await this.userAction(async () => {
      this.set({ error: null });
      const store: RunStoreWrites = { batch: new SampleWriteBatch(), writes: [] };
      try {
        // one look at the store's list instead of a lookup per slot that is not there
        const stored = run.fromStore ? await this.storedSlots() : new Set<number>();
        for (let i = 0; i < slots.length; i++) {
          this.set({ download: { current: i + 1, total: slots.length } });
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
        this.set({ download: null });
      }
    });
  }

  /** The slots of this device the sample store holds a copy of. */
  private async storedSlots(): Promise<Set<number>> {
    const serial = this.state.serial;
    if (!serial) return new Set();
    return new Set((await getSampleCacheEntries(serial)).map((entry) => entry.slot));
  }

  setError(error: string | null): void {
    this.set({ error });
  }

  // ---- preview -------------------------------------------------------------------------

  private clearPlayTimer(): void {
    if (this.playTimer) clearTimeout(this.playTimer);
    this.playTimer = null;
  }

  private async stopSlot(slot: number, location: PlaybackLocation): Promise<void> {
    if (location === 'computer') this.deps.preview.stop();
    else {
      const row = this.rowOf(slot);
      if (row)
        await this.ops()
          .stopPlayback(row.nodeId)
          .catch(() => undefined);
    }
  }

  async stopPreview(location: PlaybackLocation): Promise<void> {
    this.playRequest++;
    this.clearPlayTimer();
    const playing = this.state.playingSlot;
    if (playing != null) await this.stopSlot(playing, location);
    this.set({ playingSlot: null, bufferingSlot: null });
  }

  async play(slot: number, location: PlaybackLocation): Promise<void> {
    const row = this.rowOf(slot);
    if (!row || !this.deps.isConnected()) return;
    const request = ++this.playRequest;
    const stale = () => request !== this.playRequest;
    this.clearPlayTimer();
    const playing = this.state.playingSlot;
    if (playing === slot) {
      await this.stopSlot(slot, location);
      if (!stale()) this.set({ playingSlot: null });
      return;
    }
    if (playing != null) {
      await this.stopSlot(playing, location);
      if (stale()) return;
      this.set({ playingSlot: null });
    }
    await this.userAction(async () => {
      try {
        if (location === 'computer') {
          this.set({ bufferingSlot: slot });
          const bytes = await this.soundBytes(row);
          if (stale()) return;
          const wav = createWavFile(bytes, row.metadata);
          const seconds = await this.deps.preview.play(wav, () => {
            if (!stale()) this.set({ playingSlot: null });
          });
          if (stale()) return;
          this.set({ playingSlot: slot, bufferingSlot: null });
          void appAnalytics.trackFilePreviewed({ fileType: 'sample' });
          this.playTimer = setTimeout(
            () => {
              if (!stale()) this.set({ playingSlot: null });
            },
            seconds * 1000 + 500,
          );
        } else {
          await this.ops().playFile(row.nodeId);
          if (stale()) return;
          this.set({ playingSlot: slot });
          const seconds =
            estimateSampleDuration(row.size, row.metadata ?? null) || DEVICE_PLAY_FALLBACK_S;
          this.playTimer = setTimeout(
            () => {
              if (!stale()) this.set({ playingSlot: null });
            },
            seconds * 1000 + 200,
          );
        }
      } catch (error) {
        if (stale()) return;
        this.set({
          error: errorText(error, 'Playback failed'),
          playingSlot: null,
          bufferingSlot: null,
        });
      }
    });
  }

  // ---- deletion ------------------------------------------------------------------------

  isRomSlot(slot: number): boolean {
    return isRomLockedFactorySound(this.state.product, slot);
  }

  /**
   * Keeps a copy of the slot's sound in the recycle bin. The delete that follows depends on
   * it: a sound whose copy could not be kept is not deleted.
   */
  private async keepCopy(row: CachedFileEntry): Promise<void> {
    const serial = this.state.serial as string;
    const slot = row.slot as number;
    const bytes = await this.soundBytes(row);
    if (bytes.length !== row.size)
      throw new Error(`the copy has ${bytes.length} of ${row.size} bytes`);
    await addToRecycleBin(
      serial,
      slot,
      row.nodeId,
      slotDisplayName(row, `slot ${slot}`),
      bytes,
      row.metadata ?? null,
      this.now(),
    );
  }

  /**
   * The device refuses to delete a sound it is playing ("failed to delete"): a preview of a
   * slot about to be deleted is stopped first, wherever it plays. Failures are left to the
   * delete, which then says why.
   */
  private async stopBeforeDelete(rows: CachedFileEntry[]): Promise<void> {
    const playing = this.state.playingSlot;
    const row = rows.find((r) => r.slot === playing);
    if (!row) return;
    this.playRequest++;
    this.clearPlayTimer();
    this.deps.preview.stop();
    await this.ops()
      .stopPlayback(row.nodeId)
      .catch(() => undefined);
    this.set({ playingSlot: null, bufferingSlot: null });
  }

  private removeRow(nodeId: number): void {
    this.set({ files: this.state.files.filter((f) => f.nodeId !== nodeId) });
    this.scheduleCacheSave();
  }

  /** Deletes one slot's sound after keeping its copy; resolves to whether it was deleted. */
  async deleteSlot(slot: number): Promise<{ deleted: boolean; refused?: string }> {
    const row = this.rowOf(slot);
    if (!row || !this.deps.isConnected()) return { deleted: false };
    const name = slotDisplayName(row, `slot ${slot}`);
    return this.writing('the delete', async () => {
      this.set({ error: null });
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
        this.set({ error: refused });
        return { deleted: false, refused };
      }
      try {
        await this.stopBeforeDelete([row]);
        await this.ops().deleteFile(row.nodeId);
        this.removeRow(row.nodeId);
        sessionLog('info', `[FileManager] Delete complete: slot=${slot}`);
        void appAnalytics.trackFileDeleted({ fileCount: 1 });
        return { deleted: true };
      } catch (error) {
        const text = errorText(error, 'Delete failed');
        sessionLog('error', `[FileManager] Delete failed: slot=${slot}, error=${text}`);
        this.set({ error: text });
        void appAnalytics.trackError('delete_failed', 'file_manager', errorInfo(error));
        return { deleted: false };
      } finally {
        await this.refreshRecycleBinCount();
      }
    }).catch((error: unknown) => {
      if (!isDeviceBusyError(error)) throw error;
      this.set({ error: error.message });
      return { deleted: false, refused: error.message };
    });
  }

  /** Deletes several slots; slots whose copy could not be kept are skipped, not deleted. */
  async deleteSlots(
    slots: number[],
  ): Promise<{ deleted: number[]; failed: number[]; refused: number[] }> {
    const result = { deleted: [] as number[], failed: [] as number[], refused: [] as number[] };
    const refusal = await this.writing('the bulk delete', async () => {
      this.set({ error: null });
      sessionLog('info', `[FileManager] Bulk delete started: count=${slots.length}`);
      const kept: CachedFileEntry[] = [];
      for (const slot of slots) {
        const row = this.rowOf(slot);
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
      await this.stopBeforeDelete(kept);
      for (const row of kept) {
        try {
          await this.ops().deleteFile(row.nodeId);
          this.removeRow(row.nodeId);
          result.deleted.push(row.slot as number);
        } catch {
          result.failed.push(row.slot as number);
        }
      }
      sessionLog('info', `[FileManager] Bulk delete complete: count=${result.deleted.length}`);
      void appAnalytics.trackFileDeleted({ fileCount: result.deleted.length });
      await this.refreshRecycleBinCount();
      return null;
    }).catch((error: unknown) => {
      if (!isDeviceBusyError(error)) throw error;
      return error.message;
    });
    if (refusal !== null) {
      // another tool holds the device: nothing was deleted, and the page says why
      this.set({ error: refusal });
      result.refused.push(...slots.filter((slot) => this.rowOf(slot)));
    }
    return result;
  }

  // ---- restore -------------------------------------------------------------------------

  /** Writes a bin item into `target` with every setting it had, and takes it out of the bin. */
  async restore(item: RecycleBinItem, target: number): Promise<void> {
    const folder = this.state.soundsFolderId;
    if (!this.deps.isConnected() || folder == null)
      throw new Error('Device not connected. Please connect a device first.');
    await this.writing('the recycle bin restore', async () => {
      sessionLog('info', `[FileManager] Recycle bin restore: slot=${item.slot}`);
      const fresh = await getRecycleBinItem(item.key);
      if (!fresh) throw new Error('Failed to restore: sample not found in recycle bin');
      this.set({
        restoring: { slot: target, text: `Restoring "${fresh.name}" to slot ${target}...` },
      });
      this.recentlyOperated.add(target);
      try {
        await this.keepSlotInBin(target);
        const ops = this.ops();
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
        this.set({ restoring: null });
      }
    });
    await this.loadFiles();
    await this.refreshRecycleBinCount();
  }
}
