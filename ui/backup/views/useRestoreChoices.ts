// The screen's restores: the tab a backup is loaded on (kept with the loaded backup), the
// target slot, replacing and leaving out what is missing, the rest of a damaged backup,
// and the file inputs emptied once a restore ends.
import { useEffect, useRef, useState } from 'react';
import { appAnalytics, sessionLog } from '../../core';
import type { useBackup } from '../provider/BackupProvider';
import { tellRefused } from './startRefusal';

export type RestoreMode = 'project' | 'full';

// The restore tab each loaded backup was chosen on. The screen goes when the user leaves it (a
// restore runs on), the loaded backup stays: back on the screen it must show on its own tab,
// so a full backup is never offered as a single project's.
const tabOfLoaded = new WeakMap<object, RestoreMode>();

export function useRestoreChoices(backup: ReturnType<typeof useBackup>, connected: boolean) {
  const { state } = backup;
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
      tellRefused('restore_failed', error);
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
      .catch((error: unknown) => tellRefused('restore_failed', error));
  };

  const handleCancelRestore = () => {
    backup.cancelRestore();
    setOverwriteCollisions(false);
    resetFileInputs();
  };

  return {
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
    /** Keeps a restore tab's file input, so it can be opened and emptied. */
    registerFileInput(which: RestoreMode, input: HTMLInputElement | null) {
      fileInputs.current[which] = input;
    },
    chooseFile: (which: RestoreMode) => fileInputs.current[which]?.click(),
    handleFileSelected,
    handleRestoreFromLibrary,
    handleRestore,
    handleCancelRestore,
  };
}
