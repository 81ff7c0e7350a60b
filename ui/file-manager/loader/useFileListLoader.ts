// Binds the page to the file-list loader of the run's controller: loads the list on every
// connection (or shows the demo device), empties it on a disconnect, reloads on a forced cache
// sync, and reads a newly opened tab's missing details first.
import { useEffect, type RefObject } from 'react';
import { appAnalytics, useLatest } from '../../core';
import type { DeviceConnectionApi } from '../../device';
import type { SlotCategory } from '../model/slotModel';
import type { SlotOverride } from './listSync';
import { fileManagerController, setFileManagerDevice } from './fileManagerSession';

export interface FileListLoaderOptions {
  /** The connection, read at the time of each request. */
  api: RefObject<DeviceConnectionApi>;
  /** Serial of a real connected device; none when disconnected or in demo mode. */
  serial: string | null;
  product: string | null;
  /** The connected device's record: a new one (a reconnect) loads the list again. */
  device: unknown;
  demo: boolean;
  /** The category table of the connected model. */
  table: readonly SlotCategory[];
  /** Opens a tab in the view. */
  showTab: (tab: string) => void;
  /** Runs when no real device is connected any more (demo or none). */
  onDeviceGone: () => void;
}

export function useFileListLoader(options: FileListLoaderOptions) {
  const { api, serial, product, device, demo, table } = options;
  setFileManagerDevice(api);
  const controller = fileManagerController();
  const gone = useLatest(options.onDeviceGone);

  useEffect(() => {
    // the device record is new on every connection, so a reconnect loads the list again
    if (serial) void controller.connected(serial, product, device);
    else {
      gone.current();
      if (demo) void controller.showDemo(product);
      else controller.disconnected();
    }
  }, [controller, gone, serial, product, device, demo]);

  /** Reloads the list and reads the device's project usage again. */
  const handleSyncProjectCache = () => {
    void controller.loadFiles();
    void controller.syncProjectUsage(true);
  };

  const sync = useLatest(handleSyncProjectCache);
  useEffect(() => {
    const reload = () => sync.current();
    window.addEventListener('force-cache-sync', reload);
    return () => window.removeEventListener('force-cache-sync', reload);
  }, [sync]);

  const handleTabChange = (tab: string | null) => {
    if (!tab) return;
    options.showTab(tab);
    void appAnalytics.trackFolderNavigated({ tab });
    const category = table.find((c) => c.name === tab);
    if (category) void controller.readTabFirst(category.start, category.end);
  };

  return {
    handleLoadFiles: (overrides?: SlotOverride[]) => controller.loadFiles(overrides),
    scheduleCacheSave: () => controller.scheduleCacheSave(),
    pauseMetadataLoading: () => controller.pauseMetadataLoading(),
    onUserActionComplete: () => controller.onUserActionComplete(),
    handleTabChange,
    handleSyncProjectCache,
    refreshRecycleBinCount: () => controller.refreshRecycleBinCount(),
  };
}
