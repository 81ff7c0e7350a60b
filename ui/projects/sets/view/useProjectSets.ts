// The sets screen's state and actions: the stored sets and their edits, and the state of a
// capture or a load of a set (their work on the device is in `setDeviceWork.ts`).
import { notifications } from '@mantine/notifications';
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText, shareFile, useLatest, type HeldDeviceJob } from '../../../core';
import { NO_DEVICE_TITLE } from '../../../device';
import { backupProjectSet } from '../setOperations';
import type { PendingSoundQuestion } from '../../view/SoundQuestionPanel';
import {
  createProjectSet,
  deleteProjectSet,
  listProjectSets,
  updateProjectSet,
  type ProjectSet,
} from '../projectSetStore';
import { backedUpText, setCreatedText } from '../setTexts';
import {
  captureDeviceAsSet,
  closeLabel,
  fail,
  loadSetToDevice,
  log,
  type Protection,
  type SetsDevice,
} from './setDeviceWork';

export type { Protection, SetsDevice } from './setDeviceWork';

export interface ProjectSetsDeps {
  /** The connected device, or null. */
  device: SetsDevice | null;
  /** Reloads the library list the screen names members from. */
  reloadLibrary(): Promise<void>;
  /**
   * A full device backup into the backup library, run as a part of the set load holding the
   * device; absent outside the desktop application.
   */
  fullDeviceBackup?: (within?: HeldDeviceJob) => Promise<boolean>;
  isDesktop: boolean;
}

export function useProjectSets(deps: ProjectSetsDeps) {
  const [sets, setSets] = useState<ProjectSet[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [captureBusy, setCaptureBusy] = useState(false);
  const [captureProgress, setCaptureProgress] = useState(0);
  const [loadBusy, setLoadBusy] = useState(false);
  const [loadPhase, setLoadPhase] = useState<string | null>(null);
  const [loadProgress, setLoadProgress] = useState(0);
  const [soundQuestion, setSoundQuestion] = useState<PendingSoundQuestion | null>(null);
  const busy = useRef({ capture: false, load: false });
  const depsRef = useLatest(deps);

  const reloadSets = useCallback(async () => {
    try {
      setSets(await listProjectSets());
    } catch (error) {
      log('error', `Load sets failed: ${errorText(error)}`);
      fail('Failed To Load Sets', 'Your project sets could not be loaded. Please try again.');
    } finally {
      setLoaded(true);
    }
  }, []);

  useEffect(() => {
    // the first read of the stored sets; its state changes land after the await
    // eslint-disable-next-line react-hooks/set-state-in-effect
    void reloadSets();
  }, [reloadSets]);

  const create = async (name: string, projectIds: string[] = []) => {
    try {
      const set = await createProjectSet({ name: name.trim(), projectIds });
      await reloadSets();
      setSelectedId(set.id);
      notifications.show({
        color: 'green',
        title: 'Set Created',
        message: setCreatedText(set.name, set.projectIds.length),
        ...closeLabel,
      });
      return true;
    } catch (error) {
      log('error', `Create failed: ${errorText(error)}`);
      fail('Create Failed', 'The set could not be created. Please try again.');
      return false;
    }
  };

  /** Stores a change of one set; failures show `title`/`message` and change nothing. */
  const update = async (
    id: string,
    patch: Partial<Pick<ProjectSet, 'name' | 'projectIds'>>,
    title: string,
    message: string,
  ) => {
    try {
      await updateProjectSet(id, patch);
      await reloadSets();
      return true;
    } catch (error) {
      log('error', `${title}: ${errorText(error)}`);
      fail(title, message);
      return false;
    }
  };

  const selected = sets.find((s) => s.id === selectedId) ?? null;

  const rename = (id: string, name: string) =>
    update(
      id,
      { name: name.trim() },
      'Rename Failed',
      'The set could not be renamed. Please try again.',
    );

  const addMembers = (set: ProjectSet, ids: string[]) =>
    update(
      set.id,
      { projectIds: [...set.projectIds, ...ids] },
      'Update Failed',
      'The projects could not be added to the set. Please try again.',
    );

  const removeMember = (set: ProjectSet, index: number) =>
    update(
      set.id,
      { projectIds: set.projectIds.filter((_, i) => i !== index) },
      'Update Failed',
      'The project could not be removed from the set. Please try again.',
    );

  const moveMember = async (set: ProjectSet, index: number, by: -1 | 1) => {
    const other = index + by;
    if (other < 0 || other >= set.projectIds.length) return false;
    const ids = [...set.projectIds];
    [ids[index], ids[other]] = [ids[other], ids[index]];
    return update(
      set.id,
      { projectIds: ids },
      'Reorder Failed',
      'The set order could not be changed. Please try again.',
    );
  };

  const remove = async (id: string) => {
    try {
      await deleteProjectSet(id);
      if (selectedId === id) setSelectedId(null);
      await reloadSets();
      notifications.show({
        color: 'green',
        title: 'Set Deleted',
        message: 'The set was deleted. The projects it referenced are untouched.',
        ...closeLabel,
      });
      return true;
    } catch (error) {
      log('error', `Delete failed: ${errorText(error)}`);
      fail('Delete Failed', 'The set could not be deleted. Please try again.');
      return false;
    }
  };

  const backUp = async (id: string) => {
    try {
      const backup = await backupProjectSet(id);
      const result = await shareFile(backup.blob, backup.filename, [
        { name: 'Zip Archive', extensions: ['zip'] },
      ]);
      if (result === 'cancelled') return;
      notifications.show({
        color: 'green',
        title: 'Set Backed Up',
        message: backedUpText(backup.projectCount, backup.skippedMissing),
        ...closeLabel,
      });
    } catch (error) {
      log('error', `Backup failed: ${errorText(error)}`);
      fail('Backup Failed', errorText(error, 'The set could not be backed up.'));
    }
  };

  /** Captures the device's projects as a new set; answers whether the dialog may close. */
  const capture = async (name: string): Promise<boolean> => {
    const device = depsRef.current.device;
    if (!device) {
      fail(NO_DEVICE_TITLE, 'Connect your device before capturing a set.');
      return false;
    }
    if (busy.current.capture) return false;
    busy.current.capture = true;
    setCaptureBusy(true);
    setCaptureProgress(0);
    try {
      return await captureDeviceAsSet(device, name, {
        onProgress: setCaptureProgress,
        reloadLibrary: () => depsRef.current.reloadLibrary(),
        reloadSets,
        select: setSelectedId,
      });
    } finally {
      busy.current.capture = false;
      setCaptureBusy(false);
    }
  };

  /** Protects the device as chosen, then writes the set; answers whether the dialog may close. */
  const load = async (setId: string, protection: Protection, snapshotName: string) => {
    const { device, fullDeviceBackup, isDesktop } = depsRef.current;
    if (!device) {
      fail(NO_DEVICE_TITLE, 'Connect your device before loading a set.');
      return false;
    }
    if (busy.current.load) return false;
    busy.current.load = true;
    setLoadBusy(true);
    setLoadProgress(0);
    try {
      return await loadSetToDevice(
        { setId, protection, snapshotName, device, isDesktop, fullDeviceBackup },
        {
          onPhase: setLoadPhase,
          onProgress: setLoadProgress,
          ask: (asked) =>
            new Promise<boolean>((resolve) =>
              setSoundQuestion({
                asked,
                answer: (yes) => {
                  setSoundQuestion(null);
                  resolve(yes);
                },
              }),
            ),
          reloadLibrary: () => depsRef.current.reloadLibrary(),
          reloadSets,
        },
      );
    } finally {
      busy.current.load = false;
      setLoadBusy(false);
      setLoadPhase(null);
    }
  };

  return {
    sets,
    loaded,
    selected,
    selectedId,
    select: setSelectedId,
    create,
    rename,
    remove,
    addMembers,
    removeMember,
    moveMember,
    backUp,
    capture,
    captureBusy,
    captureProgress,
    load,
    loadBusy,
    loadPhase,
    loadProgress,
    soundQuestion,
  };
}

export type ProjectSetsState = ReturnType<typeof useProjectSets>;
