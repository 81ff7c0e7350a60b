// The file manager's device work for one connected device, over its parts: the list loader
// (cached rows first, then the device listing), the background metadata reader, project usage,
// slot preview, deletes through the recycle bin and the slots' sound bytes. Its writes hold the
// device's write gate, and its rows follow what other tools' jobs wrote.
import { appAnalytics, errorText, Listeners, sessionLog } from '../../core';
import {
  addToRecycleBin,
  cleanupRecycleBin,
  getDeviceCache,
  isRomLockedFactorySound,
  onSlotChange,
  saveDeviceCache,
  type CachedFileEntry,
  type DeviceJob,
  type DeviceJobEnd,
  type DeviceJobOptions,
  type RecycleBinItem,
  type RunDeviceJob,
  type SampleMetadata,
  type SlotChange,
  type SlotRecord,
  type SlotWriteResult,
  CONNECT_A_DEVICE_FIRST,
} from '../../device';
import {
  isQueuedRow,
  LIST_READ_SINCE,
  padSlot,
  rowOfSound,
  slotDisplayName,
} from '../model/slotModel';
import {
  INITIAL_FILE_MANAGER_STATE,
  type ComputerPreview,
  type ControllerHost,
  type DeviceOps,
  type FileManagerState,
  type PlaybackLocation,
} from './controllerHost';
import { BinDeletes, type BulkDeleteResult } from './deleteThroughBin';
import { readDeviceFolders } from './deviceFolders';
import { cachedMetadataDiffers, planListSync, type SlotOverride } from './listSync';
import { MetadataReader } from './metadataReader';
import { ProjectUsage } from './projectUsage';
import { SlotPreview } from './slotPreview';
import {
  SlotSounds,
  type SlotDownloadRun,
  type SlotSound,
  type SoundBytesRead,
} from './slotSoundReads';

export type { ComputerPreview, DeviceOps, PlaybackLocation } from './controllerHost';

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

const CACHE_SAVE_DELAY_MS = 500;

export class FileManagerController implements ControllerHost {
  private state: FileManagerState = INITIAL_FILE_MANAGER_STATE;
  private readonly listeners = new Listeners();
  private saveTimer: ReturnType<typeof setTimeout> | null = null;
  private savePending = false;
  private loadedFor: unknown = null;
  private connectionGeneration = 0;
  readonly recentlyOperated = new Set<number>();
  /** Operations of the job this page holds the device with, while it holds it. */
  private jobOps: DeviceOps | null = null;
  private readonly ownJobs = new Set<number>();
  /** Jobs of this page waiting for the device. */
  private waitingJobs = 0;
  /** Another tool's job wrote to the device since the rows were read. */
  private listStale = false;
  /** The rows a queued file's placeholder stands over, by slot: what the upload replaces. */
  private readonly displaced = new Map<number, CachedFileEntry>();
  /** Stops following the device service's slot writes (of the last connection). */
  private stopFollowing: (() => void) | null = null;

  private readonly metadata: MetadataReader;
  private readonly usage: ProjectUsage;
  private readonly sounds: SlotSounds;
  private readonly preview: SlotPreview;
  private readonly bin: BinDeletes;

  constructor(private readonly deps: ControllerDeps) {
    this.metadata = new MetadataReader({
      read: (row) => this.readOne(row),
      check: (row) => this.checkOne(row),
      current: (nodeId) => this.state.files.find((f) => f.nodeId === nodeId),
      canRead: () => this.deps.isConnected(),
      readingStarted: () => this.set({ isLoadingMetadata: true }),
      readingDone: async () => {
        this.set({ isLoadingMetadata: false });
        await this.flushCacheSave();
        this.usage.startWhenIdle();
      },
      checkingDone: () => this.flushCacheSave(),
    });
    this.usage = new ProjectUsage(this, deps.projectUsage !== false);
    const userAction = <T>(work: () => Promise<T>) => this.withBackgroundPaused(work);
    this.sounds = new SlotSounds(this, userAction);
    this.preview = new SlotPreview({
      host: this,
      preview: deps.preview,
      // a kept copy plays only once the device's current record confirms it, as for an export
      soundBytes: async (row) => (await this.sounds.soundOf(row)).data,
      userAction,
    });
    this.bin = new BinDeletes({
      host: this,
      writing: (name, work) => this.holdDevice(name, () => this.withBackgroundPaused(work)),
      stopBeforeDelete: (rows) => this.preview.stopBeforeDelete(rows),
      removeRow: (nodeId) => this.removeRow(nodeId),
      recentlyOperated: this.recentlyOperated,
    });
  }

  getState = (): FileManagerState => this.state;

  subscribe = this.listeners.subscribe;

  private set(change: Partial<FileManagerState>): void {
    // a change that changes nothing (a run clearing an error that is not there) draws nothing
    const keys = Object.keys(change) as (keyof FileManagerState)[];
    if (keys.every((key) => Object.is(this.state[key], change[key]))) return;
    this.state = { ...this.state, ...change };
    this.listeners.notify();
  }

  /** For the controller's parts: changes the state. */
  update(change: Partial<FileManagerState>): void {
    this.set(change);
  }

  now(): number {
    return this.deps.now?.() ?? Date.now();
  }

  rowOf(slot: number): CachedFileEntry | undefined {
    return this.state.files.find((f) => f.slot === slot && !f.isDirectory);
  }

  isConnected(): boolean {
    return this.deps.isConnected() && !this.state.demo;
  }

  /** The device is connected, the demo device included. */
  deviceConnected(): boolean {
    return this.deps.isConnected();
  }

  /** The device operations: while this page holds the device, those of its job. */
  ops(): DeviceOps {
    return this.jobOps ?? this.deps.ops();
  }

  /** The connection's own operations, whoever holds the device: for reads. */
  readOps(): DeviceOps {
    return this.deps.ops();
  }

  /**
   * Operations that take `ops()` at each call, for work that keeps them from before it holds
   * the device: once it does, they write as its job.
   */
  readonly liveOps: DeviceOps = {
    listFiles: (...a: Parameters<DeviceOps['listFiles']>) => this.ops().listFiles(...a),
    getFileMetadata: (id) => this.ops().getFileMetadata(id),
    downloadFile: (...a: Parameters<DeviceOps['downloadFile']>) => this.ops().downloadFile(...a),
    deleteSound: (target) => this.ops().deleteSound(target),
    writeSound: (upload) => this.ops().writeSound(upload),
    writeWav: (upload) => this.ops().writeWav(upload),
    readSlotRecord: (...a: Parameters<DeviceOps['readSlotRecord']>) =>
      this.ops().readSlotRecord(...a),
    renameSound: (rename) => this.ops().renameSound(rename),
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
   * Writes raw PCM with its metadata into a slot through the device's conditional write: on the
   * condition that the slot holds `seen` (none: empty), the sound it replaces kept in the recycle
   * bin first. The device service keeps the sample store and tells the rows what changed.
   */
  async writeSlotSound(
    slot: number,
    seen: SlotRecord | null,
    pcm: Uint8Array,
    metadata: SampleMetadata,
    options: {
      onProgress?: (sent: number, total: number) => void;
      ifChanged?: 'ask' | 'refuse';
    } = {},
  ): Promise<SlotWriteResult> {
    const { soundsFolderId } = this.state;
    if (soundsFolderId == null)
      throw new Error('Sounds folder not discovered. Please reload files first.');
    const held = this.heldRow(slot);
    const result = await this.ops().writeSound({
      slot,
      seen,
      nodeId: held && held.nodeId >= 0 ? held.nodeId : undefined,
      bytes: pcm,
      name: metadata.name ?? `${padSlot(slot)}.pcm`,
      metadata,
      folder: soundsFolderId,
      label: held ? slotDisplayName(held) : undefined,
      since: LIST_READ_SINCE,
      onProgress: options.onProgress,
      ifChanged: options.ifChanged,
    });
    await this.refreshRecycleBinCount();
    return result;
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

  /** Takes placeholders away: each slot shows again the sound its placeholder stood over. */
  removePlaceholders(slots: number[]): void {
    const drop = new Set(slots);
    const back: CachedFileEntry[] = [];
    for (const slot of slots) {
      const row = this.displaced.get(slot);
      const shown = this.rowOf(slot);
      if (row && shown && isQueuedRow(shown)) back.push(row);
      this.displaced.delete(slot);
    }
    this.set({
      files: [
        ...this.state.files.filter((f) => !(isQueuedRow(f) && f.slot != null && drop.has(f.slot))),
        ...back,
      ],
    });
  }

  /**
   * Keeps bytes this page already holds of a slot's sound in the recycle bin (a swap whose
   * rollback failed holds the sound it could not put back).
   */
  async keepBytesInBin(
    slot: number,
    nodeId: number,
    bytes: Uint8Array,
    metadata: SampleMetadata | null,
  ): Promise<void> {
    const serial = this.state.serial;
    if (!serial) throw new Error('No device serial');
    const name = metadata?.name || `slot ${slot}`;
    await addToRecycleBin(serial, slot, nodeId, name, bytes, metadata, this.now());
    await this.refreshRecycleBinCount();
  }

  /**
   * A slot write of the device service ended (this page's or another tool's): the row shows what
   * the slot holds now. A slot it could not read back, or a sound whose size it does not know, is
   * read again with the list.
   */
  private followSlot(change: SlotChange): void {
    if (change.serial === null || change.serial !== this.state.serial || this.state.demo) return;
    const { slot, after } = change;
    const shown = this.rowOf(slot);
    const queued = shown !== undefined && isQueuedRow(shown);
    if (after.kind === 'empty') {
      if (queued) this.displaced.delete(slot);
      else if (shown) this.removeRow(shown.nodeId);
    } else if (after.kind === 'sound' && after.size !== null) {
      const row = rowOfSound(slot, after.nodeId, after.size, after.metadata, shown, this.now());
      if (queued) this.displaced.set(slot, row);
      else this.putRow(row);
    } else {
      this.listStale = true;
      if (this.jobOps === null && this.waitingJobs === 0 && this.listeners.size > 0)
        void this.reloadIfStale();
    }
    void this.refreshRecycleBinCount();
  }

  // ---- connection ----------------------------------------------------------------------

  /** A new connection (or the demo, or none): what was being read for the last one stops. */
  private newConnection(connection: unknown): void {
    this.connectionGeneration++;
    this.loadedFor = connection;
    this.metadata.clear();
    this.stopFollowing?.();
    this.stopFollowing = connection === null ? null : onSlotChange((c) => this.followSlot(c));
  }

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
      if (this.usage.isStale) void this.usage.sync(true);
      if (this.waitingJobs === 0) void this.reloadIfStale();
      return;
    }
    this.listStale = false;
    this.newConnection(connection);
    // Loading from the start: until the first listing the slots are unknown, not empty, and a
    // click on one must not try to write to a sounds folder that is not found yet.
    this.set({ ...INITIAL_FILE_MANAGER_STATE, serial, product, isLoading: true });
    const days = await this.deps.retentionDays().catch(() => 30);
    const removed = await cleanupRecycleBin(days, this.now());
    if (removed > 0)
      sessionLog('info', `[FileManager] Recycle bin clean-up removed ${removed} items`);
    this.usage.connected();
    await Promise.all([this.loadFiles(), this.refreshRecycleBinCount(), this.usage.show()]);
  }

  /**
   * Shows the demo device's sounds. Nothing is cached, synced or written: the rows are only
   * there to look at.
   */
  async showDemo(product: string | null): Promise<void> {
    if (this.state.demo && this.loadedFor === 'demo') return;
    this.newConnection('demo');
    const generation = this.connectionGeneration;
    this.set({ ...INITIAL_FILE_MANAGER_STATE, product, demo: true, isLoading: true });
    try {
      const ops = this.ops();
      const { sounds } = await readDeviceFolders(ops);
      const listed = sounds != null ? await ops.listFiles(sounds) : [];
      const rows: CachedFileEntry[] = [];
      for (const entry of planListSync(listed, []).rows) {
        const metadata = await ops.getFileMetadata(entry.nodeId).catch(() => null);
        rows.push({ ...entry, metadata, sampleName: metadata?.name ?? entry.sampleName });
      }
      if (generation === this.connectionGeneration)
        this.set({ files: rows, soundsFolderId: sounds ?? null });
    } catch (error) {
      if (generation === this.connectionGeneration)
        this.set({ error: errorText(error, 'Failed to load files from device') });
    } finally {
      if (generation === this.connectionGeneration) this.set({ isLoading: false });
    }
  }

  /**
   * A project of a device was written (a set load, a push, a clear, a restore): its usage as
   * shown is no longer known until it is read again.
   */
  projectsWritten(serial: string | null): void {
    this.usage.written(serial);
  }

  /** Reads which projects use which slots again when the stored usage is old (or `force`). */
  syncProjectUsage(force: boolean): Promise<void> {
    return this.usage.sync(force);
  }

  /** Settles once this connection's first reading of the project usage has run. */
  projectUsageRead(): Promise<void> {
    return this.usage.whenRead();
  }

  disconnected(): void {
    this.newConnection(null);
    if (this.saveTimer) clearTimeout(this.saveTimer);
    this.saveTimer = null;
    this.savePending = false;
    this.preview.reset();
    this.set({ ...INITIAL_FILE_MANAGER_STATE });
  }

  refreshRecycleBinCount(): Promise<void> {
    return this.bin.refreshCount();
  }

  // ---- list loading --------------------------------------------------------------------

  async loadFiles(overrides?: SlotOverride[]): Promise<void> {
    if (this.state.demo) return;
    const serial = this.state.serial;
    if (!serial || !this.deps.isConnected()) {
      this.set({ error: CONNECT_A_DEVICE_FIRST, isLoading: false });
      return;
    }
    const generation = this.connectionGeneration;
    this.set({ error: null });
    // a listing read now supersedes any write another tool made before it
    this.listStale = false;
    // records read since the last save are stored first: the listing is diffed against them
    await this.flushCacheSave();
    const cache = await getDeviceCache(serial);
    if (generation !== this.connectionGeneration) return;
    if (overrides) this.set({ isSyncing: true });
    else if (cache && cache.files.length > 0)
      this.set({ files: cache.files, soundsFolderId: cache.soundsFolderId, isSyncing: true });
    else this.set({ isLoading: true });
    try {
      const ops = this.ops();
      const { sounds } = await readDeviceFolders(ops);
      if (sounds == null) throw new Error('Could not find sounds folder on device');
      const listed = await ops.listFiles(sounds);
      if (generation !== this.connectionGeneration) return;
      const plan = planListSync(listed, cache?.files ?? [], overrides);
      const c = plan.counts;
      sessionLog(
        'info',
        `Cache sync: ${c.unchanged} unchanged, ${c.added} added, ${c.changed} changed, ${c.removed} removed, ${c.metadataRetries} metadata retries`,
      );
      void appAnalytics.trackCacheSyncSummary({ ...c });
      this.displaced.clear();
      this.set({ files: plan.rows, soundsFolderId: sounds });
      await saveDeviceCache({
        serial,
        soundsFolderId: sounds,
        files: plan.rows,
        lastUpdated: this.now(),
      });
      this.metadata.start(plan.pending, plan.validation);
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

  /** Reads a row's record from the device and shows it; a failure shows the row without one. */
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

  /** Checks a cached row's record against the device; a changed one replaces it. */
  private async checkOne(file: CachedFileEntry): Promise<void> {
    if (file.slot != null && this.recentlyOperated.has(file.slot)) return;
    let fresh: SampleMetadata | null = null;
    try {
      fresh = await this.ops().getFileMetadata(file.nodeId);
    } catch {
      return;
    }
    const current = this.state.files.find((f) => f.nodeId === file.nodeId);
    if (!fresh || !current?.metadata || !cachedMetadataDiffers(current.metadata, fresh)) return;
    const record = fresh;
    this.updateRows(file.nodeId, (row) => ({
      ...row,
      metadata: record,
      sampleName: record.name || row.sampleName,
    }));
    this.scheduleCacheSave();
  }

  /** A user action starts: background metadata reading waits until it ends. */
  pauseMetadataLoading(): void {
    this.metadata.pause();
  }

  /** A user action ended: background metadata reading goes on once no other one runs. */
  onUserActionComplete(): void {
    this.metadata.resume();
  }

  /** Runs a user action with background metadata reading paused around it. */
  async withBackgroundPaused<T>(work: () => Promise<T>): Promise<T> {
    this.pauseMetadataLoading();
    try {
      return await work();
    } finally {
      this.onUserActionComplete();
    }
  }

  /**
   * Reads the rows of a tab that still lack metadata before anything else; resolves once they
   * are in (or the device went away).
   */
  async readTabFirst(start: number, end: number): Promise<void> {
    const inTab = (f: CachedFileEntry) => f.slot != null && f.slot >= start && f.slot <= end;
    const missing = this.state.files.filter(
      (f) => inTab(f) && !f.isDirectory && f.metadata === undefined,
    );
    if (missing.length === 0) return;
    await this.metadata.readFirst(missing);
    if (!this.metadata.hasWork) {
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

  // ---- sound bytes ---------------------------------------------------------------------

  /** A slot's sound as the device keeps it now: the stored copy while it still matches. */
  slotSound(slot: number, onProgress?: (done: number, total: number) => void): Promise<SlotSound> {
    return this.sounds.slotSound(slot, onProgress);
  }

  /** A WAV of a slot's sound for the user, its header telling the sound's real format. */
  slotWav(slot: number, read: SoundBytesRead = {}): Promise<{ name: string; wav: Uint8Array }> {
    return this.sounds.slotWav(slot, read);
  }

  /** Runs a download of several slots with progress; stops at the first failure. */
  downloadSlots(slots: number[], run: SlotDownloadRun): Promise<void> {
    return this.sounds.downloadSlots(slots, run);
  }

  setError(error: string | null): void {
    this.set({ error });
  }

  // ---- preview -------------------------------------------------------------------------

  stopPreview(location: PlaybackLocation): Promise<void> {
    return this.preview.stop(location);
  }

  play(slot: number, location: PlaybackLocation): Promise<void> {
    return this.preview.play(slot, location);
  }

  // ---- deletion ------------------------------------------------------------------------

  isRomSlot(slot: number): boolean {
    return isRomLockedFactorySound(this.state.product, slot);
  }

  private removeRow(nodeId: number): void {
    this.set({ files: this.state.files.filter((f) => f.nodeId !== nodeId) });
    this.scheduleCacheSave();
  }

  /** Deletes one slot's sound after keeping its copy; resolves to whether it was deleted. */
  deleteSlot(slot: number): Promise<{ deleted: boolean; refused?: string }> {
    return this.bin.deleteSlot(slot);
  }

  /** Deletes several slots; each slot left on the device is told by why (`bulkDeleteText`). */
  deleteSlots(slots: number[]): Promise<BulkDeleteResult> {
    return this.bin.deleteSlots(slots);
  }

  /** Writes a bin item into `target` with every setting it had, and takes it out of the bin. */
  async restore(item: RecycleBinItem, target: number): Promise<void> {
    await this.bin.restore(item, target);
    await this.loadFiles();
    await this.refreshRecycleBinCount();
  }
}
