// The "Backup & Restore" screen's state and handlers in one place: what each section shows and
// does is read from here, so the sections only lay it out.
import { notifications } from '@mantine/notifications';
import { useEffect, useRef, useState } from 'react';
import { appAnalytics, errorText, sessionLog } from '../../core';
import { useDefaultHelp } from '../../core/widgets/ContextualHelp';
import { resolveDeviceModel, useDeviceConnection } from '../../device';
import { isDesktopHost } from '../../host';
import { pullAllProjectsFromDevice, pullProjectFromDevice } from '../../library';
import { connectionOf, useBackup } from '../provider/BackupProvider';
import { storedBackupNotice, type StoredBackup } from '../provider/backupCopy';
import { ABOUT_BACKUPS } from './backupHelp';
import {
  clearedNotice,
  progressPercent,
  savedAllText,
  statusMessage,
  type ClearKind,
} from './viewTexts';

export type BackupMode = 'project' | 'projects' | 'full';
export type RestoreMode = 'project' | 'full';

const CLOSABLE = { closeButtonProps: { 'aria-label': 'Close notification' } };

// The restore tab each loaded backup was chosen on. The screen goes when the user leaves it (a
// restore runs on), the loaded backup stays: back on the screen it must show on its own tab,
// so a full backup is never offered as a single project's.
const tabOfLoaded = new WeakMap<object, RestoreMode>();

const TRACKED_AS: Record<ClearKind, string> = {
  samples: 'clear_samples',
  project: 'clear_project',
  projects: 'clear_all_projects',
  reset: 'factory_reset',
};

export function useBackupRestoreController() {
  const deviceApi = useDeviceConnection();
  const device = deviceApi.state;
  const backup = useBackup();
  const { state } = backup;
  const connected = device.isConnected && !device.isMockMode;
  const desktop = isDesktopHost();
  useDefaultHelp(...ABOUT_BACKUPS);

  const [backupMode, setBackupMode] = useState<BackupMode>('full');
  const [selectedProject, setSelectedProject] = useState('01');
  const [alsoExportFullBackup, setAlsoExportFullBackup] = useState(false);
  const [saveModalOpen, setSaveModalOpen] = useState(false);
  const [isSavingToLibrary, setIsSavingToLibrary] = useState(false);
  const [restoreMode, setRestoreMode] = useState<RestoreMode>(
    () => (state.pendingRestore && tabOfLoaded.get(state.pendingRestore)) || 'project',
  );
  useEffect(() => {
    const loaded = state.pendingRestore;
    if (loaded && !tabOfLoaded.has(loaded)) tabOfLoaded.set(loaded, restoreMode);
  }, [state.pendingRestore, restoreMode]);
  const [targetProject, setTargetProject] = useState('01');
  const [overwriteCollisions, setOverwriteCollisions] = useState(false);
  const [restoreWithoutMissing, setRestoreWithoutMissing] = useState(false);
  const [askingEverythingElse, setAskingEverythingElse] = useState(false);
  const [isExporting, setIsExporting] = useState(false);
  const [clearDialog, setClearDialog] = useState<ClearKind | null>(null);
  const [confirmText, setConfirmText] = useState('');
  const [projectToClear, setProjectToClear] = useState('01');
  const fileInputs = useRef<Record<RestoreMode, HTMLInputElement | null>>({
    project: null,
    full: null,
  });

  // A new analysis starts with replacing off again.
  const analysis = state.restorePreview?.analysis;
  const lastAnalysis = useRef(analysis);
  useEffect(() => {
    if (lastAnalysis.current !== analysis) {
      lastAnalysis.current = analysis;
      setOverwriteCollisions(false);
      setRestoreWithoutMissing(false);
    }
  }, [analysis]);

  // A loaded backup's preview is read again when the device comes back, so its counts stay true.
  const wasConnected = useRef(connected);
  const { refreshRestorePreview } = backup;
  useEffect(() => {
    if (connected && !wasConnected.current) void refreshRestorePreview();
    wasConnected.current = connected;
  }, [connected, refreshRestorePreview]);

  // A call that refuses to start (another operation runs, no device) is told at once.
  const refused = (name: string, error: unknown) => {
    const message = errorText(error);
    sessionLog('error', `[Backup] ${name}: ${message}`);
    void appAnalytics
      .trackError(name, 'backup_restore', { message })
      .catch((e: unknown) => console.debug('[Backup] analytics failed:', e));
    notifications.show({ ...CLOSABLE, color: 'red', title: 'Could not start', message });
  };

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
      refused('backup_failed', error);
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
  const current = device.currentDevice;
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

  const resetFileInputs = () => {
    for (const input of Object.values(fileInputs.current)) if (input) input.value = '';
  };

  const handleFileSelected = (file: File | undefined) => {
    setOverwriteCollisions(false);
    if (file) void backup.loadBackupFile(file);
  };

  /** A library backup is always a whole-device one: it loads on the full-device tab. */
  const handleRestoreFromLibrary = async (file: File) => {
    setRestoreMode('full');
    await backup.loadBackupFile(file);
  };

  const handleRestore = async () => {
    try {
      const ok = await backup.executeRestore({
        targetProject: restoreMode === 'project' ? targetProject : undefined,
        overwriteCollisions,
        restoreWithoutMissing,
      });
      if (ok) {
        sessionLog('info', 'Restore completed');
        void appAnalytics.trackRestoreCompleted();
      }
    } catch (error) {
      refused('restore_failed', error);
    }
    setOverwriteCollisions(false);
    resetFileInputs();
  };

  /** The user confirmed: the rest of a damaged backup is loaded for its preview. */
  const handleRestoreEverythingElse = async () => {
    setAskingEverythingElse(false);
    setOverwriteCollisions(false);
    await backup
      .restoreEverythingElse()
      .catch((error: unknown) => refused('restore_failed', error));
  };

  const handleCancelRestore = () => {
    backup.cancelRestore();
    setOverwriteCollisions(false);
    resetFileInputs();
  };

  const handleExportSamples = async () => {
    setIsExporting(true);
    try {
      if (await backup.exportSamples())
        void appAnalytics.trackSamplesExported({ sampleCount: 0, exportType: 'zip' });
    } catch (error) {
      refused('export_samples_failed', error);
    } finally {
      setIsExporting(false);
    }
  };

  const clearing = async (kind: ClearKind, run: () => Promise<boolean>, project?: string) => {
    try {
      if (await run()) {
        void appAnalytics.trackDeviceCleared({
          operation: TRACKED_AS[kind],
          ...(project ? { projectNumber: project } : {}),
        });
        // a clearing that ran to its end says what it did, wherever the user is by then
        const said = backup.takeFinished();
        if (said) {
          const notice = clearedNotice(kind, project ?? '', said);
          notifications.show({ ...notice, autoClose: notice.color === 'yellow' ? false : 8000 });
        }
      }
    } catch (error) {
      refused('device_clear_failed', error);
    }
  };
  const handleClearSamples = () => clearing('samples', () => backup.clearSamples());
  const handleClearProject = (project: string) =>
    clearing('project', () => backup.clearSingleProject(project), project);
  const handleClearAllProjects = () => clearing('projects', () => backup.clearAllProjects());
  const handleFactoryReset = () => clearing('reset', () => backup.performFactoryReset());

  const closeClearDialog = () => {
    setClearDialog(null);
    setConfirmText('');
  };

  /** The typed DELETE was confirmed: the dialog closes and its operation runs. */
  const handleConfirmClear = async () => {
    const kind = clearDialog;
    const project = projectToClear;
    closeClearDialog();
    if (kind === 'samples') await handleClearSamples();
    else if (kind === 'project') await handleClearProject(project);
    else if (kind === 'projects') await handleClearAllProjects();
    else if (kind === 'reset') await handleFactoryReset();
  };

  return {
    backup,
    state,
    device,
    connected,
    // the demo device stands in the header, but there is nothing on it to back up
    demo: device.isMockMode,
    desktop,
    backupMode,
    setBackupMode,
    selectedProject,
    setSelectedProject,
    alsoExportFullBackup,
    setAlsoExportFullBackup,
    saveModalOpen,
    setSaveModalOpen,
    isSavingToLibrary,
    restoreMode,
    setRestoreMode,
    targetProject,
    setTargetProject,
    overwriteCollisions,
    setOverwriteCollisions,
    restoreWithoutMissing,
    setRestoreWithoutMissing,
    askingEverythingElse,
    askEverythingElse: () => setAskingEverythingElse(true),
    cancelEverythingElse: () => setAskingEverythingElse(false),
    handleRestoreEverythingElse,
    isExporting,
    clearDialog,
    openClearDialog: setClearDialog,
    closeClearDialog,
    confirmText,
    setConfirmText,
    projectToClear,
    setProjectToClear,
    handleBackup,
    handleSaveProjectToLibrary,
    handleSaveAllProjectsToLibrary,
    /** Keeps a restore tab's file input, so it can be opened and emptied. */
    registerFileInput(which: RestoreMode, input: HTMLInputElement | null) {
      fileInputs.current[which] = input;
    },
    chooseFile: (which: RestoreMode) => fileInputs.current[which]?.click(),
    handleFileSelected,
    handleRestoreFromLibrary,
    handleRestore,
    handleCancelRestore,
    handleExportSamples,
    handleClearSamples,
    handleClearProject,
    handleClearAllProjects,
    handleFactoryReset,
    handleConfirmClear,
    cancelOperation: backup.cancelOperation,
    clearError: backup.clearError,
    clearStopped: backup.clearStopped,
    getProgressPercent: () => progressPercent(state.progress),
    getStatusMessage: () =>
      statusMessage(connected, state.operation, state.progress, device.isMockMode),
  };
}

export type BackupRestoreController = ReturnType<typeof useBackupRestoreController>;
