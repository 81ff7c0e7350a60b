// The one device connection shared by every tool: connects automatically to the first
// device found, turns a communication failure into one clean full disconnect, measures
// storage, runs the background sample-cache sync while the device is idle, and offers a
// simulated EP-40. Plain TypeScript; the React provider only mounts it and passes its
// state on.
import { appAnalytics } from '../../core/analytics';
import { markEp40Seen, markFirstDeviceConnected } from '../../core/checklistMarks';
import { sessionLog } from '../../core/sessionLog';
import { getSampleCacheStats, getSampleData } from '../cache/sampleCache';
import {
  createSampleCacheSync,
  IDLE_CACHE_SYNC_PROGRESS,
  listPcmSlots,
  type SampleCacheSync,
} from '../cache/SampleCacheSync';
import type {
  ConnectedDevice,
  DownloadResult,
  ProgressCallback,
  StorageInfo,
} from '../connection/ConnectedDevice';
import { EPDeviceConnection } from '../connection/EPDeviceConnection';
import type { WavSource } from '../connection/wavUpload';
import type { SampleMetadata } from '../metadata/sampleMetadata';
import type { DeviceConnectionManager } from '../midi/DeviceConnectionManager';
import type { EPDevice } from '../midi/EPDevice';
import { createDeviceManager } from '../midi/factories';
import { setLastConnectedModel } from '../models/devicePrefs';
import type { DeviceFileEntry, GroupDump } from '../protocol/parsers';
import {
  autoConnectBackoffMs,
  disconnectedState,
  INITIAL_CONNECTION_STATE,
  isConnectionError,
  LOST_CONNECTION_TEXT,
  type DeviceConnectionState,
} from './connectionState';
import type { MockDataSet } from './mockDevice';

export const CACHE_SYNC_CHECK_INTERVAL_MS = 1_000;
export const CACHE_SYNC_IDLE_DELAY_MS = 3_000;
export const LISTING_PAGE_LIMIT = 100;

export interface ControllerDeps {
  initializeMidi(): Promise<boolean>;
  createManager(): DeviceConnectionManager;
  createConnection(): EPDeviceConnection;
  loadMockData(): Promise<MockDataSet>;
}

export const defaultControllerDeps: ControllerDeps = {
  initializeMidi: () => EPDeviceConnection.initializeMidi(),
  createManager: createDeviceManager,
  createConnection: () => new EPDeviceConnection(),
  loadMockData: () => import('./mockDevice').then((m) => m.loadMockDataSet()),
};

// One automatic connect at a time across the whole UI.
let autoConnectInFlight = false;

const message = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

export class DeviceConnectionController {
  private state: DeviceConnectionState = INITIAL_CONNECTION_STATE;
  private readonly listeners = new Set<() => void>();
  private manager: DeviceConnectionManager | null = null;
  private connection: EPDeviceConnection | null = null;
  private sync: SampleCacheSync | null = null;
  private soundsNodeId: number | null = null;
  private connectedAt = 0;
  private lastActivity = 0;
  private idleTimer: ReturnType<typeof setInterval> | null = null;
  private syncStarted = false;
  private suppressed = false;
  private mockData: MockDataSet | null = null;
  private mockGeneration = 0;
  private mounted = false;
  private mountGeneration = 0;
  private autoConnectFailures = 0;
  private retryAt = 0;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  private checkQueued = false;

  constructor(private readonly deps: ControllerDeps = defaultControllerDeps) {}

  // ---- state ----

  getState = (): DeviceConnectionState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private setState(change: Partial<DeviceConnectionState>): void {
    const before = this.state;
    this.state = { ...before, ...change };
    for (const listener of [...this.listeners]) listener();
    if (
      before.isConnected !== this.state.isConnected ||
      before.isConnecting !== this.state.isConnecting ||
      before.availableDevices !== this.state.availableDevices
    )
      this.queueAutoConnectCheck();
  }

  // ---- mount and unmount ----

  async start(): Promise<void> {
    this.mounted = true;
    const generation = ++this.mountGeneration;
    const current = () => this.mounted && generation === this.mountGeneration;
    try {
      await this.deps.initializeMidi();
      if (!current()) return;
      // Only the current mount's manager ever has listeners: dispose releases it.
      const manager = this.deps.createManager();
      manager.addEventListener('deviceConnected', this.onDeviceConnected);
      manager.addEventListener('deviceReconnected', this.onDeviceReconnected);
      manager.addEventListener('deviceDisconnected', this.onDeviceDisconnected);
      this.manager = manager;
      this.connection = this.deps.createConnection();
      await manager.initialize();
      if (!current()) {
        manager.cleanup(); // it may have started polling after an unmount released it
        return;
      }
      this.setState({ isInitialized: true });
      this.queueAutoConnectCheck();
    } catch (error) {
      console.error('[DeviceConnectionContext] Failed to initialize MIDI:', error);
      if (current()) this.setState({ error: message(error, 'Failed to initialize MIDI') });
    }
  }

  dispose(): void {
    this.mounted = false;
    this.mountGeneration++;
    this.stopIdleTimer();
    this.clearRetryTimer();
    this.dropSync();
    if (this.manager) this.releaseManager(this.manager);
    this.connection?.disconnect();
    this.manager = null;
    this.connection = null;
    this.state = INITIAL_CONNECTION_STATE;
  }

  private releaseManager(manager: DeviceConnectionManager): void {
    manager.removeEventListener('deviceConnected', this.onDeviceConnected);
    manager.removeEventListener('deviceReconnected', this.onDeviceReconnected);
    manager.removeEventListener('deviceDisconnected', this.onDeviceDisconnected);
    manager.cleanup();
    if (this.manager === manager) this.manager = null;
  }

  private replaceConnection(): void {
    this.connection?.disconnect();
    this.connection = this.deps.createConnection();
  }

  // ---- device events ----

  private readonly onDeviceConnected = (device: EPDevice): void => {
    if (this.state.availableDevices.some((d) => d.id === device.id)) return;
    const { id, name, manufacturer } = device;
    this.setState({
      availableDevices: [...this.state.availableDevices, { id, name, manufacturer }],
    });
  };

  private readonly onDeviceReconnected = (device: EPDevice): void => {
    sessionLog('info', `Device port replaced (live reconnect): ${device.name}`);
  };

  private readonly onDeviceDisconnected = (device: EPDevice): void => {
    autoConnectInFlight = false;
    const wasListed = this.state.availableDevices.some((d) => d.id === device.id);
    const availableDevices = this.state.availableDevices.filter((d) => d.id !== device.id);
    // A device that leaves starts its retries afresh when it comes back.
    this.autoConnectFailures = 0;
    this.retryAt = 0;
    const current = this.state.currentDevice;
    if (this.state.isConnected && !this.state.isMockMode && current?.id === device.id) {
      this.replaceConnection();
      this.stopIdleTimer();
      this.dropSync();
      this.soundsNodeId = null;
      const seconds = Math.round((Date.now() - this.connectedAt) / 1000);
      sessionLog('info', `Device disconnected: ${device.name} (session=${seconds}s)`);
      try {
        void Promise.resolve(
          appAnalytics.trackDeviceDisconnected({
            deviceType: device.name,
            sessionDuration: seconds,
          }),
        ).catch(() => undefined);
      } catch {
        // analytics never disturbs the connection
      }
      this.setState({ ...disconnectedState(null), availableDevices });
    } else if (this.state.isConnecting && wasListed) {
      this.replaceConnection();
      this.setState({ isConnecting: false, availableDevices });
    } else {
      this.setState({ availableDevices });
    }
  };

  // ---- automatic connect ----

  private queueAutoConnectCheck(): void {
    if (this.checkQueued) return;
    this.checkQueued = true;
    queueMicrotask(() => {
      this.checkQueued = false;
      void this.maybeAutoConnect();
    });
  }

  private clearRetryTimer(): void {
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.retryTimer = null;
  }

  private async maybeAutoConnect(): Promise<void> {
    const { isConnected, isConnecting, availableDevices } = this.state;
    const manager = this.manager;
    const connection = this.connection;
    if (!this.mounted || isConnected || isConnecting || autoConnectInFlight) return;
    if (availableDevices.length === 0 || !manager || !connection) return;
    const wait = this.retryAt - Date.now();
    if (wait > 0) {
      // Back off after failures instead of hammering a device that does not answer.
      this.clearRetryTimer();
      this.retryTimer = setTimeout(() => {
        this.retryTimer = null;
        void this.maybeAutoConnect();
      }, wait);
      return;
    }
    const device = manager.getDevice(availableDevices[0].id);
    if (!device) return;
    autoConnectInFlight = true;
    this.setState({ isConnecting: true, error: null });
    try {
      connection.setAccessResolver(() => manager.getMidiAccess());
      await connection.connect(device);
      autoConnectInFlight = false;
      if (this.connection !== connection || !this.mounted) return;
      this.autoConnectFailures = 0;
      this.retryAt = 0;
      const connected: ConnectedDevice = connection.getConnectedDevice() ?? { ...device };
      this.connectedAt = Date.now();
      this.setState({
        isConnecting: false,
        isConnected: true,
        currentDevice: connected,
        error: null,
      });
      this.noteConnected(connected.product, device.name);
      sessionLog('info', `Device auto-connected: ${device.name}`);
      await this.refreshDeviceStorage().catch((error) =>
        console.error('[DeviceConnectionContext] Failed to fetch storage info:', error),
      );
      this.lastActivity = Date.now();
      this.syncStarted = false;
      this.startIdleTimer();
    } catch (error) {
      console.error('[DeviceConnectionContext] Auto-connect failed:', error);
      autoConnectInFlight = false;
      if (this.connection !== connection || !this.mounted) return;
      this.autoConnectFailures++;
      this.retryAt = Date.now() + autoConnectBackoffMs(this.autoConnectFailures);
      this.setState({ isConnecting: false, error: message(error, 'Failed to connect') });
    }
  }

  private noteConnected(product: string | undefined, portName: string): void {
    const name = product || portName;
    if (product) setLastConnectedModel(product);
    try {
      markEp40Seen(name);
      void Promise.resolve(appAnalytics.trackDeviceConnected(name)).catch(() => undefined);
      markFirstDeviceConnected(name);
    } catch {
      // milestones and analytics are best effort
    }
  }

  connect = async (device: EPDevice): Promise<void> => {
    const manager = this.manager;
    const connection = this.connection;
    if (!this.state.isInitialized || !manager || !connection)
      throw new Error('Device connection not initialized');
    this.setState({ isConnecting: true, error: null });
    try {
      connection.setAccessResolver(() => manager.getMidiAccess());
      await connection.connect(device);
      const connected: ConnectedDevice = connection.getConnectedDevice() ?? { ...device };
      this.connectedAt = Date.now();
      this.setState({
        isConnecting: false,
        isConnected: true,
        currentDevice: connected,
        error: null,
      });
      if (connected.product) setLastConnectedModel(connected.product);
    } catch (error) {
      this.setState({ isConnecting: false, error: message(error, 'Failed to connect') });
      throw error;
    }
  };

  // ---- full disconnect ----

  disconnect = (error?: string): void => {
    this.stopIdleTimer();
    this.syncStarted = false;
    this.dropSync();
    this.soundsNodeId = null;
    if (this.state.isMockMode) {
      this.mockGeneration++;
      this.mockData = null;
      this.setState(disconnectedState(error ?? null));
      return;
    }
    const current = this.state.currentDevice;
    if (current) this.manager?.invalidateDevice(current.id);
    this.replaceConnection();
    autoConnectInFlight = false;
    const availableDevices = current
      ? this.state.availableDevices.filter((d) => d.id !== current.id)
      : this.state.availableDevices;
    this.setState({ ...disconnectedState(error ?? null), availableDevices });
    // A device still plugged in is found again as new and reconnected automatically.
    setTimeout(() => void this.manager?.scanDevices(), 0);
  };

  refreshDevices = async (): Promise<void> => {
    await this.manager?.scanDevices();
  };

  // ---- activity and the idle timer ----

  private noteActivity(): void {
    this.lastActivity = Date.now();
    if (this.sync?.isActive()) this.sync.pause();
  }

  private startIdleTimer(): void {
    this.stopIdleTimer();
    this.idleTimer = setInterval(this.idleTick, CACHE_SYNC_CHECK_INTERVAL_MS);
  }

  private stopIdleTimer(): void {
    if (this.idleTimer !== null) clearInterval(this.idleTimer);
    this.idleTimer = null;
  }

  private readonly idleTick = (): void => {
    if (this.suppressed || Date.now() - this.lastActivity < CACHE_SYNC_IDLE_DELAY_MS) return;
    const syncState = this.state.cacheSync.state;
    if (syncState === 'complete' || syncState === 'error') {
      this.stopIdleTimer();
      return;
    }
    if (!this.syncStarted) {
      this.syncStarted = true;
      void this.startCacheSync();
    } else if (this.sync?.isActive() && this.state.cacheSync.state === 'paused') {
      this.sync.resume();
    }
  };

  private dropSync(): void {
    this.sync?.stop();
    this.sync = null;
  }

  suppressCacheSync = (): void => {
    this.suppressed = true;
    if (this.sync?.isActive()) this.sync.pause();
  };

  unsuppressCacheSync = (): void => {
    this.suppressed = false;
    this.lastActivity = Date.now();
  };

  pauseCacheSync = (): void => this.sync?.pause();
  resumeCacheSync = (): void => this.sync?.resume();
  stopCacheSync = (): void => this.sync?.stop();

  // ---- the background sync ----

  private async readFolder(
    connection: EPDeviceConnection,
    nodeId: number,
  ): Promise<DeviceFileEntry[]> {
    const entries: DeviceFileEntry[] = [];
    for (let page = 0; ; page++) {
      const batch = await connection.listFiles(nodeId, page);
      if (batch.length === 0) break;
      entries.push(...batch);
      if (page + 1 > LISTING_PAGE_LIMIT) {
        console.warn(`Reached page limit (${LISTING_PAGE_LIMIT}), stopping pagination`);
        break;
      }
    }
    return entries;
  }

  private async findSoundsFolder(connection: EPDeviceConnection): Promise<number | null> {
    const root = await connection.listFiles(0, 0);
    return root.find((e) => e.isDirectory && e.name.toLowerCase() === 'sounds')?.nodeId ?? null;
  }

  startCacheSync = async (serialArg?: string): Promise<void> => {
    if (this.state.isMockMode) return;
    const serial = serialArg ?? this.state.currentDevice?.serial;
    if (!serial) {
      console.warn('[DeviceConnectionContext] No device serial for cache sync');
      return;
    }
    const connection = this.connection;
    if (!connection) {
      console.warn('[DeviceConnectionContext] No device connection for cache sync');
      return;
    }
    this.dropSync();
    try {
      this.soundsNodeId ??= await this.findSoundsFolder(connection);
      if (this.soundsNodeId === null) {
        console.error('[DeviceConnectionContext] Could not find sounds folder');
        return;
      }
      const files = listPcmSlots(await this.readFolder(connection, this.soundsNodeId));
      if (this.connection !== connection) return;
      const sync = createSampleCacheSync(
        serial,
        (id, progress, signal) => connection.downloadFile(id, progress, signal),
        (id) => connection.getFileMetadata(id),
        {
          onProgress: (progress) => {
            if (this.sync === sync) this.setState({ cacheSync: progress });
          },
          onComplete: () => {
            void getSampleCacheStats(serial).then((stats) => {
              if (this.sync === sync) this.setState({ cacheStats: stats });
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
    if (this.state.isMockMode) return null;
    const serial = this.state.currentDevice?.serial;
    if (!serial) {
      console.warn('[DeviceConnectionContext] No device serial for cache lookup');
      return null;
    }
    const row = await getSampleData(serial, slot);
    return row ? { data: row.data, metadata: row.metadata } : null;
  };

  // ---- storage ----

  refreshDeviceStorage = async (): Promise<void> => {
    const connection = this.connection;
    if (!connection) return;
    if (this.state.isMockMode && this.mockData) {
      this.applyStorage(this.mockData.storage);
      this.setState({ sampleCount: this.mockData.sounds.length });
      return;
    }
    try {
      const info = await connection.getStorageInfo();
      if (info && this.connection === connection) this.applyStorage(info);
    } catch (error) {
      console.error('[DeviceConnectionContext] Failed to fetch storage info:', error);
    }
    try {
      const sounds = await this.findSoundsFolder(connection);
      if (sounds === null) return;
      const count = (await this.readFolder(connection, sounds)).length;
      if (this.connection === connection) this.setState({ sampleCount: count });
    } catch (error) {
      console.error('[DeviceConnectionContext] Failed to count samples:', error);
    }
  };

  private applyStorage(info: StorageInfo): void {
    this.setState({
      storageUsed: info.usedSpace,
      storageCapacity: info.maxCapacity,
      storageFree: info.freeSpace,
    });
  }

  setStorageUsed = (bytes: number): void => {
    const capacity = this.state.storageCapacity;
    this.setState({
      storageUsed: bytes,
      ...(capacity !== null ? { storageFree: capacity - bytes } : {}),
    });
  };

  setSampleCount = (count: number): void => this.setState({ sampleCount: count });

  // ---- device operations ----

  private requireConnection(logMissing = false): EPDeviceConnection {
    if (!this.connection) {
      if (logMissing)
        console.error('[DeviceConnectionContext] No device connected - deviceRef.current is null');
      throw new Error('No device connected');
    }
    return this.connection;
  }

  /** Notes activity, runs the operation, and turns a lost connection into one full disconnect. */
  private async guarded<T>(
    op: (c: EPDeviceConnection) => Promise<T>,
    logMissing = false,
  ): Promise<T> {
    const connection = this.requireConnection(logMissing);
    this.noteActivity();
    try {
      return await op(connection);
    } catch (error) {
      // A failure from an older connection must not tear down a newer one that is already up.
      const staleFailure = this.connection !== connection && this.state.isConnected;
      if (isConnectionError(error) && !staleFailure) this.disconnect(LOST_CONNECTION_TEXT);
      throw error;
    }
  }

  private async plain<T>(
    op: (c: EPDeviceConnection) => Promise<T>,
    logMissing = false,
  ): Promise<T> {
    const connection = this.requireConnection(logMissing);
    this.noteActivity();
    return op(connection);
  }

  listFiles = async (nodeId = 0): Promise<DeviceFileEntry[]> => {
    if (this.state.isMockMode) {
      if (!this.mockData) return [];
      if (nodeId === 0) return this.mockData.root;
      return nodeId === this.mockData.root[0].nodeId ? this.mockData.sounds : [];
    }
    return this.guarded((c) => this.readFolder(c, nodeId));
  };

  dumpGroup = async (group: number): Promise<GroupDump | null> =>
    this.state.isMockMode ? null : this.plain((c) => c.dumpGroup(group));

  getFileMetadata = async (fileId: number): Promise<SampleMetadata | null> => {
    if (this.state.isMockMode)
      return this.mockData?.sounds.find((s) => s.nodeId === fileId)?.metadata ?? null;
    return this.guarded((c) => c.getFileMetadata(fileId));
  };

  setFileMetadata = async (fileId: number, metadata: SampleMetadata): Promise<void> => {
    if (this.state.isMockMode) return;
    return this.guarded((c) => c.setFileMetadata(fileId, metadata));
  };

  renameSlot = async (fileId: number, name: string): Promise<void> => {
    if (this.state.isMockMode) return;
    return this.plain((c) => c.renameSlot(fileId, name));
  };

  deleteFile = async (fileId: number): Promise<void> => {
    if (this.state.isMockMode) return;
    return this.guarded((c) => c.deleteFile(fileId));
  };

  playFile = async (fileId: number): Promise<void> => {
    if (this.state.isMockMode) return;
    return this.guarded((c) => c.startPlayback(fileId));
  };

  auditionSlot = async (fileId: number): Promise<void> => {
    if (this.state.isMockMode) return;
    return this.plain((c) => c.auditionSlot(fileId));
  };

  stopPlayback = async (fileId: number): Promise<void> => {
    if (this.state.isMockMode) return;
    return this.guarded((c) => c.stopPlayback(fileId));
  };

  uploadFile = async (
    file: WavSource,
    parentNodeId: number,
    fileId?: number,
    onProgress?: ProgressCallback,
    nameOverride?: string,
  ): Promise<number> => {
    if (this.state.isMockMode) return fileId ?? 0;
    return this.plain(
      (c) => c.uploadFile(file, parentNodeId, fileId, onProgress, nameOverride),
      true,
    );
  };

  uploadRawFile = async (
    bytes: Uint8Array,
    name: string,
    parentNodeId: number,
    fileId?: number,
    onProgress?: ProgressCallback,
    isProject?: boolean,
    metadata?: SampleMetadata | null,
  ): Promise<number> => {
    if (this.state.isMockMode) return fileId ?? 0;
    return this.guarded(
      (c) => c.uploadRawFile(bytes, name, parentNodeId, fileId, onProgress, isProject, metadata),
      true,
    );
  };

  downloadFile = async (fileId: number, onProgress?: ProgressCallback): Promise<DownloadResult> => {
    if (this.state.isMockMode)
      return { data: new Uint8Array(0), filename: `${fileId}.pcm`, size: 0 };
    return this.guarded((c) => c.downloadFile(fileId, onProgress), true);
  };

  getStorageInfo = async (): Promise<StorageInfo | null> => {
    if (this.state.isMockMode) return this.mockData ? { ...this.mockData.storage } : null;
    return this.plain((c) => c.getStorageInfo());
  };

  // ---- mock device ----

  setMockMode = async (on: boolean): Promise<void> => {
    const generation = ++this.mockGeneration;
    if (!on) {
      this.mockData = null;
      this.stopIdleTimer();
      this.dropSync();
      this.soundsNodeId = null;
      if (this.state.isMockMode) this.setState(disconnectedState(null));
      return;
    }
    if (this.state.isConnected && !this.state.isMockMode) {
      console.warn(
        '[DeviceConnectionContext] Refusing to enable mock mode: a real device is connected',
      );
      return;
    }
    const data = await this.deps.loadMockData();
    if (!this.mounted || generation !== this.mockGeneration) return;
    if (this.state.isConnected && !this.state.isMockMode) {
      console.warn(
        '[DeviceConnectionContext] Discarding mock enable: a real device connected during fixture load',
      );
      return;
    }
    this.mockData = data;
    this.stopIdleTimer();
    this.dropSync();
    this.setState({
      isMockMode: true,
      isConnecting: false,
      isConnected: true,
      currentDevice: data.device,
      error: null,
      storageUsed: data.storage.usedSpace,
      storageCapacity: data.storage.maxCapacity,
      storageFree: data.storage.freeSpace,
      sampleCount: data.sounds.length,
      cacheSync: IDLE_CACHE_SYNC_PROGRESS,
      cacheStats: null,
    });
  };
}
