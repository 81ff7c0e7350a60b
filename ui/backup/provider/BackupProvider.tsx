// Mounts the one backup state beside the device connection and hands it to screens through
// useBackup.
import {
  createContext,
  useContext,
  useEffect,
  useMemo,
  useSyncExternalStore,
  type ReactNode,
} from 'react';
import { APP_VERSION, shareFile, type ShareResult } from '../../core';
import { isDesktopHost } from '../../host';
import { saveDeviceBackup } from '../library/deviceBackupLibrary';
import { noDeviceError, useDeviceConnection } from '../../device';
import { useLatest } from '../../core/state/useLatest';
import { describeDevice } from '../operations/deviceBackups';
import type { BackupConnection, BackupDeviceInfo } from '../operations/backupConnection';
import { BackupController, type BackupState } from './BackupController';

export type BackupApi = Omit<BackupController, 'getState' | 'subscribe' | 'jobEnded'> & {
  state: BackupState;
  isOperationInProgress: boolean;
};

const BackupContext = createContext<BackupApi | null>(null);

export function connectionOf(
  api: Pick<
    ReturnType<typeof useDeviceConnection>,
    | 'listFiles'
    | 'downloadFile'
    | 'getFileMetadata'
    | 'writeSound'
    | 'writeProject'
    | 'deleteSound'
    | 'writeSoundSettings'
  >,
): BackupConnection {
  return {
    listFiles: api.listFiles,
    downloadFile: api.downloadFile,
    getFileMetadata: api.getFileMetadata,
    writeSound: api.writeSound,
    writeProject: api.writeProject,
    deleteSound: api.deleteSound,
    writeSoundSettings: api.writeSoundSettings,
  };
}

async function keepInLibrary(backup: {
  blob: Blob;
  filename: string;
  device: BackupDeviceInfo;
  contents: { sounds: number; projects: number };
  partial?: boolean;
}): Promise<void> {
  await saveDeviceBackup({
    data: backup.blob,
    serial: backup.device.serial,
    model: backup.device.model,
    type: 'full',
    filename: backup.filename,
    soundCount: backup.contents.sounds,
    projectCount: backup.contents.projects,
    appVersion: APP_VERSION,
    createdAt: Date.now(),
    ...(backup.partial ? { partial: true } : {}),
  });
}

/** Hands a finished file to the platform's save or share service, answering where it went. */
export function saveBackupFile(blob: Blob, filename: string): Promise<ShareResult> {
  return shareFile(blob, filename, [{ name: 'EP Backup', extensions: ['pak', 'ppak', 'zip'] }]);
}

export function BackupProvider({ children }: { children: ReactNode }) {
  const deviceApi = useDeviceConnection();
  const device = useLatest(deviceApi);
  const controller = useMemo(
    () =>
      new BackupController({
        connection: () => {
          const api = device.current;
          if (!api.state.isConnected || api.state.isMockMode) return null;
          return connectionOf(api);
        },
        describe: async () => {
          const api = device.current;
          if (api.state.isMockMode)
            throw new Error('Backup and restore are unavailable in mock device mode');
          const current = api.state.currentDevice;
          if (!api.state.isConnected || !current?.serial) throw noDeviceError();
          return describeDevice(connectionOf(api), {
            product: current.product,
            serial: current.serial,
            sku: current.sku,
            version: current.os_version || current.sw_version,
          });
        },
        holdDevice: (name, work, options) =>
          device.current.runDeviceJob(
            name,
            ({ job, ops }) => work({ job, connection: connectionOf(ops) }),
            options,
          ),
        pauseCacheSync: () => device.current.pauseCacheSync(),
        resumeCacheSync: () => device.current.resumeCacheSync(),
        saveFile: saveBackupFile,
        saveToLibrary: isDesktopHost() ? keepInLibrary : undefined,
      }),
    [device],
  );
  // a loaded backup's preview follows what other tools' jobs write to the device
  const gate = deviceApi.writeGate;
  useEffect(() => gate.onJobEnd((end) => void controller.jobEnded(end)), [gate, controller]);
  const state = useSyncExternalStore(controller.subscribe, controller.getState);
  const api = useMemo<BackupApi>(
    () => ({
      state,
      isOperationInProgress: state.operation !== 'idle',
      backupDevice: controller.backupDevice,
      backupProjectSamples: controller.backupProjectSamples,
      backupProjects: controller.backupProjects,
      exportSamples: controller.exportSamples,
      clearSamples: controller.clearSamples,
      clearSingleProject: controller.clearSingleProject,
      clearAllProjects: controller.clearAllProjects,
      performFactoryReset: controller.performFactoryReset,
      loadBackupFile: controller.loadBackupFile,
      restoreEverythingElse: controller.restoreEverythingElse,
      refreshRestorePreview: controller.refreshRestorePreview,
      executeRestore: controller.executeRestore,
      cancelRestore: controller.cancelRestore,
      cancelOperation: controller.cancelOperation,
      clearError: controller.clearError,
      clearStopped: controller.clearStopped,
      takeFinished: controller.takeFinished,
      keepPartialBackup: controller.keepPartialBackup,
      discardPartialBackup: controller.discardPartialBackup,
    }),
    [controller, state],
  );
  return <BackupContext.Provider value={api}>{children}</BackupContext.Provider>;
}

export function useBackup(): BackupApi {
  const api = useContext(BackupContext);
  if (!api) throw new Error('useBackup must be used within BackupProvider');
  return api;
}
