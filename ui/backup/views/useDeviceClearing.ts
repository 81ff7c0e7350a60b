// The screen's clearing of the device (its samples, one project, every project, a factory
// reset): the dialog that asks for DELETE to be typed, then the operation, counted when it
// ran.
import { notifications } from '@mantine/notifications';
import { useState } from 'react';
import { appAnalytics } from '../../core';
import type { useBackup } from '../provider/BackupProvider';
import { tellRefused } from './startRefusal';
import { clearedNotice, type ClearKind } from './viewTexts';

const TRACKED_AS: Record<ClearKind, string> = {
  samples: 'clear_samples',
  project: 'clear_project',
  projects: 'clear_all_projects',
  reset: 'factory_reset',
};

/** The event a clearing that ran is counted as. */
export function clearedEvent(
  kind: ClearKind,
  project?: string,
): { operation: string; projectNumber?: string } {
  return { operation: TRACKED_AS[kind], ...(project ? { projectNumber: project } : {}) };
}

export function useDeviceClearing(backup: ReturnType<typeof useBackup>) {
  const [clearDialog, setClearDialog] = useState<ClearKind | null>(null);
  const [confirmText, setConfirmText] = useState('');
  const [projectToClear, setProjectToClear] = useState('01');

  const clearing = async (kind: ClearKind, run: () => Promise<boolean>, project?: string) => {
    try {
      if (await run()) {
        void appAnalytics.trackDeviceCleared(clearedEvent(kind, project));
        // a clearing that ran to its end says what it did, wherever the user is by then
        const said = backup.takeFinished();
        if (said) {
          const notice = clearedNotice(kind, project ?? '', said);
          notifications.show({ ...notice, autoClose: notice.color === 'yellow' ? false : 8000 });
        }
      }
    } catch (error) {
      tellRefused('device_clear_failed', error);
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
    clearDialog,
    openClearDialog: setClearDialog,
    closeClearDialog,
    confirmText,
    setConfirmText,
    projectToClear,
    setProjectToClear,
    handleClearSamples,
    handleClearProject,
    handleClearAllProjects,
    handleFactoryReset,
    handleConfirmClear,
  };
}
