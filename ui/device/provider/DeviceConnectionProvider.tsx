// Mounts the one device connection at the top of the UI and hands its state and
// operations to every page through useDeviceConnection.
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useState,
  type ReactNode,
} from 'react';
import { transferRedraws, useTransitionStore } from '../../core';
import type { DeviceGateState } from '../connection/DeviceWriteGate';
import type { DeviceConnectionState } from './connectionState';
import { DeviceConnectionController } from './DeviceConnectionController';

type Operations = Omit<DeviceConnectionController, 'getState' | 'subscribe' | 'start' | 'dispose'>;

export type DeviceConnectionApi = Operations & { state: DeviceConnectionState };

const DeviceConnectionContext = createContext<DeviceConnectionApi | null>(null);

function bindApi(
  controller: DeviceConnectionController,
  state: DeviceConnectionState,
): DeviceConnectionApi {
  const c = controller;
  return {
    state,
    connect: c.connect,
    disconnect: c.disconnect,
    refreshDevices: c.refreshDevices,
    refreshDeviceStorage: c.refreshDeviceStorage,
    listFiles: c.listFiles,
    dumpGroup: c.dumpGroup,
    getFileMetadata: c.getFileMetadata,
    setFileMetadata: c.setFileMetadata,
    renameSound: c.renameSound,
    writeSoundSettings: c.writeSoundSettings,
    deleteSound: c.deleteSound,
    playFile: c.playFile,
    auditionSlot: c.auditionSlot,
    stopPlayback: c.stopPlayback,
    writeSound: c.writeSound,
    writeWav: c.writeWav,
    writeProject: c.writeProject,
    readSlotRecord: c.readSlotRecord,
    downloadFile: c.downloadFile,
    getStorageInfo: c.getStorageInfo,
    setStorageUsed: c.setStorageUsed,
    setSampleCount: c.setSampleCount,
    getCachedSample: c.getCachedSample,
    startCacheSync: c.startCacheSync,
    pauseCacheSync: c.pauseCacheSync,
    resumeCacheSync: c.resumeCacheSync,
    stopCacheSync: c.stopCacheSync,
    suppressCacheSync: c.suppressCacheSync,
    unsuppressCacheSync: c.unsuppressCacheSync,
    setMockMode: c.setMockMode,
    writeGate: c.writeGate,
    runDeviceJob: c.runDeviceJob,
    cancelDeviceJob: c.cancelDeviceJob,
  };
}

// Browser tests that run the page against the emulated device reach the connection
// through the window, beside the emulator's own handle; nothing is exposed otherwise.
function exposeForEmulatorTests(api: DeviceConnectionApi): void {
  const win = globalThis as {
    __tamblewickDeviceEmulator?: unknown;
    __tamblewickDeviceConnection?: unknown;
  };
  if (win.__tamblewickDeviceEmulator) win.__tamblewickDeviceConnection = api;
}

export function DeviceConnectionProvider({
  children,
  controller: given,
}: {
  children: ReactNode;
  /** For tests: a controller with its own dependencies. */
  controller?: DeviceConnectionController;
}) {
  const [controller] = useState(() => given ?? new DeviceConnectionController());
  useEffect(() => {
    void controller.start();
    return () => controller.dispose();
  }, [controller]);
  // while a device job writes, what the connection state follows of its writes (the header's
  // count and storage) reaches the page with the transfer's own redraws, not once per file
  const inJob = useCallback(() => controller.writeGate.holderName() !== null, [controller]);
  const subscribe = useMemo(
    () => transferRedraws.wrap(controller.subscribe, inJob),
    [controller, inJob],
  );
  const state = useTransitionStore(subscribe, controller.getState, inJob);
  const api = useMemo(() => bindApi(controller, state), [controller, state]);
  useEffect(() => exposeForEmulatorTests(api), [api]);
  return (
    <DeviceConnectionContext.Provider value={api}>{children}</DeviceConnectionContext.Provider>
  );
}

/**
 * The running device job (name, progress, whether it can be cancelled) and who waits for it.
 * Its changes reach the view with a transfer's own redraws (a few times a second, in one commit
 * with the page's, in an interruptible render), so a job's progress, or a short job starting and
 * ending beside a transfer, never holds up the page that runs it; a Cancel is drawn at once.
 */
export function useDeviceJob(): DeviceGateState {
  const { writeGate } = useDeviceConnection();
  const subscribe = useMemo(
    () => transferRedraws.wrap(writeGate.subscribe, writeGate.changeCanWait),
    [writeGate],
  );
  return useTransitionStore(subscribe, writeGate.getState, writeGate.changeCanWait);
}

export function useDeviceConnection(): DeviceConnectionApi {
  const api = useContext(DeviceConnectionContext);
  if (!api) throw new Error('useDeviceConnection must be used within DeviceConnectionProvider');
  return api;
}
