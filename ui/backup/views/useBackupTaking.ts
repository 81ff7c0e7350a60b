// The screen's backups: which kind to take (one project's samples, every project, the whole
// device with or without a copy on disk), saving projects to the library, and the samples'
// export, each with the notice that says how it went.
import { notifications } from '@mantine/notifications';
import { useState } from 'react';
import { appAnalytics, errorText, sessionLog } from '../../core';
import { resolveDeviceModel, type useDeviceConnection } from '../../device';
import { pullAllProjectsFromDevice, pullProjectFromDevice } from '../../library';
import { connectionOf, type useBackup } from '../provider/BackupProvider';
import { storedBackupNotice, type StoredBackup } from '../provider/backupCopy';
import { CLOSABLE, tellRefused } from './startRefusal';
import { savedAllText } from './viewTexts';

export type BackupMode = 'project' | 'projects' | 'full';

export function useBackupTaking(
  backup: ReturnType<typeof useBackup>,
  deviceApi: ReturnType<typeof useDeviceConnection>,
) {
  const [backupMode, setBackupMode] = useState<BackupMode>('full');
  const [selectedProject, setSelectedProject] = useState('01');
  const [alsoExportFullBackup, setAlsoExportFullBackup] = useState(false);
  const [saveModalOpen, setSaveModalOpen] = useState(false);
  const [isSavingToLibrary, setIsSavingToLibrary] = useState(false);
  const [isExporting, setIsExporting] = useState(false);

  const handleBackup = async (mode: BackupMode = backupMode) => {
    try {
      const done: { stored?: StoredBackup } = {};
      const ok =
        mode === 'full'
          ? await backup.backupDevice({
              alsoExport: alsoExportFullBackup,
              onStored: (stored) => (done.stored = stored),
            })
          : mode === 'projects'
            ? await backup.backupProjects()
            : await backup.backupProjectSamples(selectedProject);
      if (!ok) return;
      // only a copy that reached the disk is called exported
      const notice = done.stored ? storedBackupNotice(done.stored) : null;
      if (notice)
        notifications.show({
          ...CLOSABLE,
          color: notice.color,
          title: 'Backup Saved',
          message: notice.message,
          ...(notice.color === 'green' ? {} : { autoClose: false }),
        });
      sessionLog('info', `Backup created: mode=${mode}`);
      void appAnalytics.trackBackupCreated(mode);
    } catch (error) {
      tellRefused('backup_failed', error);
    }
  };

  const savingToLibrary = async (work: () => Promise<void>) => {
    setIsSavingToLibrary(true);
    try {
      await work();
    } finally {
      setIsSavingToLibrary(false);
    }
  };
  const current = deviceApi.state.currentDevice;
  const deviceSerial = current?.serial ?? null;
  const deviceModel = resolveDeviceModel(current?.product ?? '') ?? null;

  const handleSaveProjectToLibrary = (name: string, tags: string[]) => {
    const projectId = selectedProject;
    return savingToLibrary(async () => {
      setSaveModalOpen(false);
      try {
        await pullProjectFromDevice(
          projectId,
          { name, tags },
          connectionOf(deviceApi),
          deviceSerial,
          deviceModel,
        );
        notifications.show({
          ...CLOSABLE,
          color: 'green',
          title: 'Saved to Library',
          message: `Project P${projectId} saved as "${name}"`,
        });
      } catch (error) {
        sessionLog('error', `[Backup] Save to library failed: ${errorText(error, '')}`);
        notifications.show({
          ...CLOSABLE,
          color: 'red',
          title: 'Save Failed',
          message: errorText(error, 'Failed to save project to library'),
        });
      }
    });
  };

  const handleSaveAllProjectsToLibrary = () =>
    savingToLibrary(async () => {
      try {
        const result = await pullAllProjectsFromDevice(
          connectionOf(deviceApi),
          deviceSerial,
          () => undefined,
          deviceModel,
        );
        const { text, warn } = savedAllText(result.saved.length, result.failedSlots.length);
        notifications.show({
          ...CLOSABLE,
          color: warn ? 'yellow' : 'green',
          title: 'Saved to Library',
          message: text,
        });
      } catch (error) {
        notifications.show({
          ...CLOSABLE,
          color: 'red',
          title: 'Save Failed',
          message: errorText(error, 'Failed to save projects to library'),
        });
      }
    });

  const handleExportSamples = async () => {
    setIsExporting(true);
    try {
      if (await backup.exportSamples())
        void appAnalytics.trackSamplesExported({ sampleCount: 0, exportType: 'zip' });
    } catch (error) {
      tellRefused('export_samples_failed', error);
    } finally {
      setIsExporting(false);
    }
  };

  return {
    backupMode,
    setBackupMode,
    selectedProject,
    setSelectedProject,
    alsoExportFullBackup,
    setAlsoExportFullBackup,
    saveModalOpen,
    setSaveModalOpen,
    isSavingToLibrary,
    isExporting,
    handleBackup,
    handleSaveProjectToLibrary,
    handleSaveAllProjectsToLibrary,
    handleExportSamples,
  };
}
