// The library screen's actions and which dialog is open. Failures never change the list or
// the selection: they end in the texts the user sees (alert or notification).
import { notifications } from '@mantine/notifications';
import { createElement, useCallback, useState } from 'react';
import {
  appAnalytics,
  errorText,
  isMobile,
  isNativeHost,
  projectSetsRoute,
  RefusalWithOffer,
  SaveFailedError,
  sessionLog,
  shareFile,
} from '../../core';
import type { DeviceModelId } from '../../device';
import {
  DamagedArchiveError,
  importEverythingElseText,
  importProjectArchive,
  pullProjectFromDevice,
  deleteProject,
  duplicateProject,
  getProject,
  updateProject,
  type LibraryProjectMetadata,
} from '../../library';
import { buildProjectPpak } from '../archive/projectPpak';
import type { ProjectDeviceConnection } from '../../project-codec';
import { createProjectSet } from '../sets/projectSetStore';
import { setCreatedText } from '../sets/setTexts';
import { chooseImportFileFromHost } from './chooseImportFile';
import { editTags } from './libraryListing';
import type { ProjectLibraryState } from './useProjectLibrary';

export type LibraryDialog =
  | { kind: 'rename' | 'tags' | 'push' | 'convert' | 'share'; project: LibraryProjectMetadata }
  | { kind: 'delete'; projects: LibraryProjectMetadata[] }
  | { kind: 'bulkTags' | 'createSet'; ids: string[] }
  | { kind: 'pull' }
  | { kind: 'import'; file: File };

export interface LibraryDevice {
  connection: ProjectDeviceConnection;
  serial: string | null;
  model: DeviceModelId | null;
}

const closeLabel = { closeButtonProps: { 'aria-label': 'Close notification' } };
const log = (text: string) => sessionLog('error', `[ProjectLibrary] ${text}`);

export const BACKUP_FILTERS = [{ name: 'EP Backup', extensions: ['pak', 'ppak', 'zip'] }];

export function useProjectLibraryActions(
  list: ProjectLibraryState,
  navigate: (path: string) => void,
) {
  const [dialog, setDialog] = useState<LibraryDialog | null>(null);
  const close = useCallback(() => setDialog(null), []);
  const { reload, setError, announce, clearSelection } = list;

  /** Runs a list action: success is announced and reloads, failure shows in the red alert. */
  const listAction = useCallback(
    async (work: () => Promise<void>, success: string, failure: string) => {
      try {
        await work();
        setDialog(null);
        announce(success);
        notifications.show({ color: 'green', message: success, ...closeLabel });
        await reload();
      } catch (error) {
        log(`${failure} ${errorText(error, '')}`);
        setError(failure);
      }
    },
    [announce, reload, setError],
  );

  const rename = (id: string, name: string) =>
    listAction(
      () => updateProject(id, { name: name.trim() }),
      'Project renamed successfully',
      'Failed to rename project. Please try again.',
    );

  const saveTags = (id: string, tags: string[]) =>
    listAction(
      () => updateProject(id, { tags }),
      'Tags updated successfully',
      'Failed to update tags. Please try again.',
    );

  const bulkTags = (ids: string[], tags: string[], add: boolean) =>
    listAction(
      async () => {
        for (const id of ids) {
          const record = list.projects.find((p) => p.id === id);
          if (record) await updateProject(id, { tags: editTags(record.tags, tags, add) });
        }
      },
      `Tags ${add ? 'added to' : 'removed from'} ${ids.length} ${ids.length === 1 ? 'project' : 'projects'}`,
      'Failed to update tags. Please try again.',
    );

  const duplicate = (record: LibraryProjectMetadata) =>
    listAction(
      async () => void (await duplicateProject(record.id, `${record.name} (Copy)`)),
      'Project duplicated successfully',
      'Failed to duplicate project. Please try again.',
    );

  const remove = (records: LibraryProjectMetadata[]) =>
    listAction(
      async () => {
        for (const record of records) {
          await deleteProject(record.id);
          void appAnalytics.track('project_deleted_from_library', {});
        }
        clearSelection();
      },
      records.length === 1
        ? 'Project deleted successfully'
        : `${records.length} projects deleted successfully`,
      'Failed to delete project(s). Please try again.',
    );

  const exportBackup = async (record: LibraryProjectMetadata) => {
    try {
      const full = await getProject(record.id);
      if (!full || full.tarData.length === 0) {
        notifications.show({
          color: 'red',
          title: 'Export Failed',
          message: 'Project data is not available for export.',
          ...closeLabel,
        });
        return;
      }
      const result = await shareFile(buildProjectPpak(full), `${record.name}.ppak`, BACKUP_FILTERS);
      if (result === 'cancelled') return;
      announce('Project exported successfully');
      notifications.show({
        color: 'green',
        message: 'Project exported successfully',
        ...closeLabel,
      });
    } catch (error) {
      log(`Export failed: ${errorText(error, '')}`);
      notifications.show({
        color: 'red',
        title: 'Export Failed',
        // a save that did not reach the disk says what failed there and what to do
        message:
          error instanceof SaveFailedError
            ? error.message
            : 'Failed to export project. Please try again.',
        ...closeLabel,
      });
    }
  };

  const pull = async (device: LibraryDevice, slot: string, name: string, tags: string[]) => {
    const finalName = name.trim() || `Project ${slot}`;
    try {
      await pullProjectFromDevice(
        slot,
        { name: finalName, tags },
        device.connection,
        device.serial,
        device.model,
      );
      await reload();
      setDialog(null);
      announce(`P${slot} saved to library`);
      notifications.show({
        color: 'green',
        title: 'Project Pulled',
        message: `P${slot} saved to library as "${finalName}"`,
        ...closeLabel,
      });
    } catch (error) {
      notifications.show({
        color: 'red',
        title: 'Pull Failed',
        message: errorText(error, 'Failed to pull project from device'),
        ...closeLabel,
      });
    }
  };

  /**
   * In the program the host's dialog picks the archive and the import dialog opens with it;
   * elsewhere the page's own file chooser (`browserChooser`) does.
   */
  const chooseImport = async (browserChooser: () => void) => {
    if (!isNativeHost()) {
      browserChooser();
      return;
    }
    try {
      const file = await chooseImportFileFromHost(isMobile);
      if (file) setDialog({ kind: 'import', file });
    } catch (error) {
      log(`Import failed: ${errorText(error, '')}`);
      notifications.show({
        color: 'red',
        title: 'Import Failed',
        message: errorText(error, 'Failed to import project file'),
        ...closeLabel,
      });
    }
  };

  /** `withoutDamaged`: the user chose to import everything but the damaged members named. */
  const runImport = async (file: File, tags: string[], withoutDamaged = false) => {
    setDialog(null);
    const id = notifications.show({
      loading: true,
      autoClose: false,
      title: 'Importing Project',
      message: `Reading ${file.name}...`,
      ...closeLabel,
    });
    try {
      const bytes = new Uint8Array(await file.arrayBuffer());
      const result = await importProjectArchive(bytes, file.name, {
        extraTags: tags,
        onProgress: (text) => notifications.update({ id, message: text }),
        withoutDamaged,
      });
      await reload();
      const added =
        result.imported === 1
          ? `${result.names[0]} has been added to your library`
          : `${result.imported} projects have been added to your library`;
      // What the import could not bring along is said with the success, not left to be found
      // later, and stays until it is closed.
      const warned = result.warnings.length > 0;
      const message = warned ? `${added}. ${result.warnings.join(' ')}` : added;
      announce(message);
      notifications.update({
        id,
        loading: false,
        color: warned ? 'yellow' : 'green',
        title: 'Import Successful',
        message,
        autoClose: warned ? false : 5000,
      });
    } catch (error) {
      log(`Import failed: ${errorText(error, '')}`);
      await reload();
      // A damaged archive stays on screen with the offer to import what is whole.
      const damaged =
        error instanceof DamagedArchiveError && error.projectsLeft > 0 && !withoutDamaged;
      notifications.update({
        id,
        loading: false,
        color: 'red',
        title: 'Import Failed',
        message: damaged
          ? createElement(RefusalWithOffer, {
              refusal: error.message,
              offer: importEverythingElseText(error.damaged),
              action: 'Import everything else',
              onAction: () => {
                notifications.hide(id);
                void runImport(file, tags, true);
              },
            })
          : errorText(error, 'Failed to import project file'),
        autoClose: damaged ? false : 8000,
      });
    }
  };

  const createSet = async (name: string, ids: string[]) => {
    try {
      const set = await createProjectSet({ name: name.trim(), projectIds: ids });
      notifications.show({
        color: 'green',
        title: 'Set Created',
        message: setCreatedText(set.name, set.projectIds.length),
        ...closeLabel,
      });
      setDialog(null);
      clearSelection();
      const page = projectSetsRoute.to({ set: set.id });
      if (page) navigate(page);
    } catch (error) {
      log(`Create set failed: ${errorText(error, '')}`);
      notifications.show({
        color: 'red',
        title: 'Create Failed',
        message: 'The set could not be created. Please try again.',
        ...closeLabel,
      });
    }
  };

  return {
    dialog,
    setDialog,
    close,
    rename,
    saveTags,
    bulkTags,
    duplicate,
    remove,
    exportBackup,
    pull,
    chooseImport,
    runImport,
    createSet,
  };
}

export type ProjectLibraryActions = ReturnType<typeof useProjectLibraryActions>;
