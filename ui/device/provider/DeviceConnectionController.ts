// The one device connection shared by every tool, as a state machine: it connects
// automatically to the first device found (backing off after failures), turns a
// communication failure into one clean full disconnect, measures storage, and switches
// the simulated EP-40 in and out. It holds the one write gate every device write passes,
// across reconnects. The file operations (deviceOperations), the idle-time cache sync
// (IdleCacheSync) and the simulated device (DemoDevice) live beside it; the React provider
// only mounts it and passes its state on.
import { appAnalytics } from '../../core/diagnostics/analytics';
import {
  markFirstDeviceConnected,
  markMultisampleDeviceSeen,
} from '../../core/help/checklistMarks';
import { diagnosticLogsAdvice } from '../../core/help/supportAdvice';
import { sessionLog } from '../../core/diagnostics/sessionLog';
import { Listeners } from '../../core/state/valueStore';
import { IDLE_CACHE_SYNC_PROGRESS } from '../cache/SampleCacheSync';
import { onSlotChange, type SlotChange } from '../slots/slotChanges';
import type { ConnectedDevice, StorageInfo } from '../connection/ConnectedDevice';
import type { DeviceConnectionLink } from '../connection/DeviceConnectionLink';
import { EPDeviceConnection } from '../connection/EPDeviceConnection';
import { DeviceWriteGate } from '../connection/DeviceWriteGate';
import type { DeviceConnectionManager } from '../midi/DeviceConnectionManager';
import type { EPDevice } from '../midi/EPDevice';
import { createDeviceManager } from '../midi/factories';
import { setLastConnectedModel } from '../models/devicePrefs';
import { takesMultisamples } from '../models/deviceFamily';
import {
  autoConnectBackoffMs,
  disconnectedState,
  INITIAL_CONNECTION_STATE,
  isConnectionError,
  LOST_CONNECTION_TEXT,
  noDeviceAnsweredText,
  type DeviceConnectionState,
  type FailedPort,
} from './connectionState';
import {
  createDeviceOperations,
  deviceJobRunner,
  findSoundsFolder,
  readFolder,
  type OperationsHost,
  type RunDeviceJob,
} from './deviceOperations';
import { IdleCacheSync } from './IdleCacheSync';
import type { DemoDevice } from './DemoDevice';

export interface ControllerDeps {
  initializeMidi(): Promise<boolean>;
  createManager(): DeviceConnectionManager;
  createConnection(): EPDeviceConnection;
  loadDemoDevice(): Promise<DemoDevice>;
}

export const defaultControllerDeps: ControllerDeps = {
  initializeMidi: () => EPDeviceConnection.initializeMidi(),
  createManager: createDeviceManager,
  createConnection: () => new EPDeviceConnection(),
  loadDemoDevice: () => import('./DemoDevice').then((m) => new m.DemoDevice()),
};
// One automatic connect at a time across the whole UI.
let autoConnectInFlight = false;

const message = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

export const midiUnavailableText = () =>
  `MIDI is not available on this computer, so Tamblewick cannot look for a device. On Linux, check that the ALSA sequencer is loaded (the snd-seq module) and that your account may use audio devices, then restart Tamblewick; if this keeps happening, export the diagnostic logs from Settings › Help & Support and ${diagnosticLogsAdvice()}.`;

export class DeviceConnectionController {
  private state: DeviceConnectionState = INITIAL_CONNECTION_STATE;
  private readonly listeners = new Listeners();
  private manager: DeviceConnectionManager | null = null;
  /** The real connection; replaced by a fresh one after every full disconnect. */
  private connection: EPDeviceConnection | null = null;
  /** The demo device while it is on (`isMockMode`); it then stands in for the connection. */
  private demo: DemoDevice | null = null;
  private connectedAt = 0;
  private demoGeneration = 0;
  private mounted = false;
  private mountGeneration = 0;
  private autoConnectFailures = 0;
  private retryAt = 0;
  /**
   * The ports this round of automatic connects tried in vain, by port id: each listed port is
   * tried once in turn, and only once every one failed does the round end and the back-off wait.
   */
  private readonly failedPorts = new Map<string, FailedPort>();
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  private checkQueued = false;
  /** Stops following the device service's slot writes (while mounted). */
  private stopFollowing: (() => void) | null = null;
  /** A storage refresh is due once no job holds the device (a write left figures unknown). */
  private refreshDue = false;

  private readonly link = (): DeviceConnectionLink | null => this.demo ?? this.connection;

  private readonly cacheSync = new IdleCacheSync({
    getState: () => this.state,
    setState: (change) => this.setState(change),
    link: this.link,
  });

  /** One writer at a time, for whichever link is connected (it outlives reconnects). */
  readonly writeGate = new DeviceWriteGate();

  private readonly operationsHost: OperationsHost = {
    link: this.link,
    noteActivity: () => this.cacheSync.noteActivity(),
    onFailure: (link, error) => {
      // A failure from an older connection must not tear down a newer one that is already up.
      const staleFailure = this.link() !== link && this.state.isConnected;
      if (isConnectionError(error) && !staleFailure) this.disconnect(LOST_CONNECTION_TEXT);
    },
    gate: this.writeGate,
  };

  private readonly operations = createDeviceOperations(this.operationsHost);

  constructor(private readonly deps: ControllerDeps = defaultControllerDeps) {
    // The header's figures follow what any job wrote, whichever tool ran it.
    this.writeGate.onJobEnd((end) => {
      if ((end.writes > 0 || this.refreshDue) && this.state.isConnected) {
        this.refreshDue = false;
        void this.refreshDeviceStorage();
      }
    });
  }

  // ---- state ----

  getState = (): DeviceConnectionState => this.state;

  subscribe = this.listeners.subscribe;

  private setState(change: Partial<DeviceConnectionState>): void {
    const before = this.state;
    this.state = { ...before, ...change };
    this.listeners.notify();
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
    this.stopFollowing ??= onSlotChange((change) => this.followSlot(change));
    const generation = ++this.mountGeneration;
    const current = () => this.mounted && generation === this.mountGeneration;
    try {
      const midi = await this.deps.initializeMidi();
      if (!current()) return;
      if (!midi) {
        // Without MIDI no device can ever be found: say so where the user looks for one.
        this.setState({ error: midiUnavailableText() });
        return;
      }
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
    this.stopFollowing?.();
    this.stopFollowing = null;
    // an automatic connect of this controller still on its way must not hold up the next mount
    if (this.state.isConnecting) autoConnectInFlight = false;
    this.mounted = false;
    this.mountGeneration++;
    this.cacheSync.reset();
    this.clearRetryTimer();
    this.demo = null;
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
    this.failedPorts.delete(device.id);
    const current = this.state.currentDevice;
    if (this.state.isConnected && current?.id === device.id) {
      this.replaceConnection();
      this.cacheSync.reset();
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
    // A port that did not answer is passed over: the next listed one is tried at once.
    let next = availableDevices.find((d) => !this.failedPorts.has(d.id));
    if (!next) {
      const wait = this.retryAt - Date.now();
      if (wait > 0) {
        // Every port failed: back off instead of hammering devices that do not answer.
        this.clearRetryTimer();
        this.retryTimer = setTimeout(() => {
          this.retryTimer = null;
          void this.maybeAutoConnect();
        }, wait);
        return;
      }
      this.failedPorts.clear();
      next = availableDevices[0];
    }
    const device = manager.getDevice(next.id);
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
      this.failedPorts.clear();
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
      this.cacheSync.watchIdle();
    } catch (error) {
      console.error('[DeviceConnectionContext] Auto-connect failed:', error);
      autoConnectInFlight = false;
      if (this.connection !== connection || !this.mounted) return;
      const reason = message(error, 'Failed to connect');
      this.failedPorts.set(device.id, { name: device.name, reason });
      const untried = this.state.availableDevices.some((d) => !this.failedPorts.has(d.id));
      if (untried) {
        sessionLog('warn', `No device answered on "${device.name}"; trying the next port`);
        this.setState({ isConnecting: false, error: reason });
        return;
      }
      this.autoConnectFailures++;
      this.retryAt = Date.now() + autoConnectBackoffMs(this.autoConnectFailures);
      const tried = [...this.failedPorts.values()];
      sessionLog('warn', `[Device] ${noDeviceAnsweredText(tried)}`);
      this.setState({ isConnecting: false, error: noDeviceAnsweredText(tried) });
    }
  }

  private noteConnected(product: string | undefined, portName: string): void {
    const name = product || portName;
    if (product) setLastConnectedModel(product);
    try {
      if (takesMultisamples(name)) markMultisampleDeviceSeen();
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
    this.cacheSync.reset();
    if (this.demo) {
      this.demoGeneration++;
      this.demo = null;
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

  // ---- background sync, forwarded ----

  startCacheSync = this.cacheSync.startCacheSync;
  pauseCacheSync = this.cacheSync.pause;
  resumeCacheSync = this.cacheSync.resume;
  stopCacheSync = this.cacheSync.stop;
  suppressCacheSync = this.cacheSync.suppress;
  unsuppressCacheSync = this.cacheSync.unsuppress;
  getCachedSample = this.cacheSync.getCachedSample;

  // ---- storage ----

  /** Re-reads storage figures and the sample count; not counted as user activity. */
  refreshDeviceStorage = async (): Promise<void> => {
    const link = this.link();
    if (!link) return;
    try {
      const info = await link.getStorageInfo();
      if (info && this.link() === link) this.applyStorage(info);
    } catch (error) {
      console.error('[DeviceConnectionContext] Failed to fetch storage info:', error);
    }
    try {
      const sounds = await findSoundsFolder(link);
      if (sounds === null) return;
      const count = (await readFolder(link, sounds)).length;
      if (this.link() === link) this.setState({ sampleCount: count });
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

  /**
   * A slot write of the device service ended: the header's count and storage follow it at once,
   * whichever tool wrote and however the write ended; a write whose outcome or size is not known
   * has the figures read again from the device once no job holds it.
   */
  private followSlot(change: SlotChange): void {
    const { isConnected, currentDevice, sampleCount, storageUsed } = this.state;
    if (!isConnected || !currentDevice?.serial || change.serial !== currentDevice.serial) return;
    this.cacheSync.followSlot(change);
    const { before, after } = change;
    // a sound recorded on the device itself: what the figures counted before is not known
    if (change.found || before.kind === 'unknown' || after.kind === 'unknown') {
      this.refreshWhenFree();
      return;
    }
    const present = (c: SlotChange['after']) => (c.kind === 'sound' ? 1 : 0);
    const bytes = (c: SlotChange['after']) => (c.kind === 'sound' ? c.size : 0);
    const delta = present(after) - present(before);
    if (sampleCount !== null && delta !== 0) this.setState({ sampleCount: sampleCount + delta });
    const was = bytes(before);
    const now = bytes(after);
    if (was === null || now === null || storageUsed === null) this.refreshWhenFree();
    else if (now !== was) this.setStorageUsed(storageUsed + now - was);
  }

  /** Reads the figures again now, or when the job holding the device ends. */
  private refreshWhenFree(): void {
    this.refreshDue = true;
    setTimeout(() => {
      if (!this.refreshDue || this.writeGate.holderName() !== null) return;
      this.refreshDue = false;
      void this.refreshDeviceStorage();
    }, 0);
  }

  // ---- device operations, on whichever link is connected ----

  listFiles = this.operations.listFiles;
  dumpGroup = this.operations.dumpGroup;
  getFileMetadata = this.operations.getFileMetadata;
  setFileMetadata = this.operations.setFileMetadata;
  renameSound = this.operations.renameSound;
  writeSoundSettings = this.operations.writeSoundSettings;
  deleteSound = this.operations.deleteSound;
  playFile = this.operations.playFile;
  auditionSlot = this.operations.auditionSlot;
  stopPlayback = this.operations.stopPlayback;
  writeSound = this.operations.writeSound;
  writeWav = this.operations.writeWav;
  writeProject = this.operations.writeProject;
  readSlotRecord = this.operations.readSlotRecord;
  downloadFile = this.operations.downloadFile;
  getStorageInfo = this.operations.getStorageInfo;

  // ---- device jobs ----

  /**
   * Runs a long device job holding the write gate for its whole run; `work` writes through
   * the session's operations. Refused (or, when asked, waiting) while another job runs.
   */
  runDeviceJob: RunDeviceJob = deviceJobRunner(this.operationsHost);

  /** Cancels the running device job from whichever screen; false when none can be. */
  cancelDeviceJob = (): boolean => this.writeGate.cancel();

  // ---- demo device ----

  setMockMode = async (on: boolean): Promise<void> => {
    const generation = ++this.demoGeneration;
    if (!on) {
      this.cacheSync.reset();
      if (this.demo) {
        this.demo = null;
        this.setState(disconnectedState(null));
      }
      return;
    }
    if (this.state.isConnected && !this.demo) {
      console.warn(
        '[DeviceConnectionContext] Refusing to enable mock mode: a real device is connected',
      );
      return;
    }
    const demo = await this.deps.loadDemoDevice();
    if (!this.mounted || generation !== this.demoGeneration) return;
    if (this.state.isConnected && !this.demo) {
      console.warn(
        '[DeviceConnectionContext] Discarding mock enable: a real device connected during fixture load',
      );
      return;
    }
    this.demo = demo;
    this.cacheSync.reset();
    const storage = demo.storage;
    this.setState({
      isMockMode: true,
      isConnecting: false,
      isConnected: true,
      currentDevice: demo.getConnectedDevice(),
      error: null,
      storageUsed: storage.usedSpace,
      storageCapacity: storage.maxCapacity,
      storageFree: storage.freeSpace,
      sampleCount: demo.sampleCount,
      cacheSync: IDLE_CACHE_SYNC_PROGRESS,
      cacheStats: null,
    });
  };
}
