// Which device projects use which slots: the stored project cache shown at once, rebuilt from
// the device when it is older than a day, marked unknown when a project of the device is written.
import { getProjectCache, syncProjectCache } from '../../project-codec';
import { errorText, sessionLog } from '../../core';
import { type ControllerHost } from './controllerHost';
import { readDeviceFolders } from './deviceFolders';

const PROJECT_USAGE_MAX_AGE_MS = 24 * 60 * 60 * 1000;

export class ProjectUsage {
  /** The device's projects are still to be read for this connection. */
  private due = false;
  /** A project of this device was written since its usage was read. */
  private stale = false;
  /** Settles once this connection's own reading of the usage has run. */
  private read: Promise<void> = Promise.resolve();
  private markRead: () => void = () => undefined;

  constructor(
    private readonly host: ControllerHost,
    private readonly enabled: boolean,
  ) {}

  /** A new connection: its projects are read once the sample details are in. */
  connected(): void {
    this.markRead();
    this.due = this.enabled;
    this.read = this.due ? new Promise((resolve) => (this.markRead = resolve)) : Promise.resolve();
  }

  /**
   * Settles once the connection's own reading of the usage has run: the stored cache shown,
   * and the device's projects read when it was a day old. Later reads are not waited for.
   */
  whenRead(): Promise<void> {
    return this.read;
  }

  /** Whether a project was written since the usage was read. */
  get isStale(): boolean {
    return this.stale;
  }

  /**
   * The device's projects are read for usage only once the sample details are in: the table is
   * usable first, and the project downloads do not hold up the rows.
   */
  startWhenIdle(): void {
    if (!this.due) return;
    this.due = false;
    void this.sync(false).finally(() => this.markRead());
  }

  /** Shows the stored project usage of the device; resolves to the stored cache. */
  async show() {
    const serial = this.host.getState().serial;
    if (!serial) return null;
    const cache = await getProjectCache(serial);
    if (this.host.getState().serial !== serial) return null;
    this.host.update({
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
  written(serial: string | null): void {
    if (serial !== null && serial !== this.host.getState().serial) return;
    this.stale = true;
    this.host.update({ projectUsage: null });
  }

  /**
   * Which projects use which slots: the stored project cache at once, rebuilt from the device
   * when it is older than a day (or `force`). Failures only reach the log: the table works
   * without it, it just cannot name projects.
   */
  async sync(force: boolean): Promise<void> {
    const { serial, demo } = this.host.getState();
    if (!serial || demo) return;
    if (this.stale) force = true;
    this.stale = false;
    try {
      const cache = await this.show();
      if (!force && cache && this.host.now() - cache.lastUpdated < PROJECT_USAGE_MAX_AGE_MS) return;
      if (!this.host.deviceConnected()) return;
      const ops = this.host.ops();
      const { projects, sounds } = await readDeviceFolders(ops);
      if (projects == null || sounds == null) return;
      await syncProjectCache(serial, projects, sounds, {
        listFiles: (nodeId) => ops.listFiles(nodeId),
        downloadFile: (nodeId) => ops.downloadFile(nodeId),
      });
      await this.show();
    } catch (error) {
      sessionLog(
        'warn',
        `[FileManager] Project usage sync failed: ${errorText(error, 'unknown error')}`,
      );
    }
  }
}
