// The sets screen's state and actions: the stored sets, capture of the device's projects,
// and loading a set after asking about the sounds its pads would not find on the device and
// protecting what the device holds.
import { notifications } from '@mantine/notifications';
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  errorKind,
  errorText,
  KindedError,
  sessionLog,
  shareFile,
  useLatest,
  type HeldDeviceJob,
} from '../../../core';
import {
  ANSWER_AWAITED,
  NO_DEVICE_TITLE,
  type DeviceJob,
  type DeviceModelId,
  type RunDeviceJob,
} from '../../../device';
import { holdProjectDevice, type ProjectDeviceConnection } from '../../../project-codec';
import { pullAllProjectsFromDevice } from '../../../library';
import {
  SetLoadError,
  backupProjectSet,
  checkSetSounds,
  loadProjectSetToDevice,
} from '../setOperations';
import { LOAD_DECLINED_TEXT, soundCheckQuestion } from '../../device/soundCheck';
import type { PendingSoundQuestion } from '../../view/SoundQuestionPanel';
import {
  createProjectSet,
  deleteProjectSet,
  listProjectSets,
  updateProjectSet,
  type ProjectSet,
} from '../projectSetStore';
import {
  backedUpText,
  failedSlotsText,
  loadedText,
  loadWarningsText,
  partialLoadAdvice,
  pluralS,
  utcDate,
  setCreatedText,
} from '../setTexts';

export type Protection = 'backup' | 'snapshot' | 'skip';

export interface SetsDevice {
  connection: ProjectDeviceConnection;
  serial: string | null;
  model: DeviceModelId | null;
  /** Holds the device's write gate for a whole load; absent where nothing else writes (tests). */
  runDeviceJob?: RunDeviceJob;
}

/** How a set load is named to a screen that has to wait for it or is refused. */
export const SET_LOAD_JOB = 'the set load';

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

const closeLabel = { closeButtonProps: { 'aria-label': 'Close notification' } };
const log = (level: 'info' | 'error', text: string) =>
  sessionLog(level, `[useProjectSets] ${text}`);

function fail(title: string, message: string, id?: string) {
  const note = { color: 'red', title, message, loading: false, autoClose: 8000, ...closeLabel };
  if (id) notifications.update({ id, ...note });
  else notifications.show(note);
}

/** Reads every device project into the library; fails naming the slots it could not read. */
async function pullAllOrFail(
  device: SetsDevice,
  connection: ProjectDeviceConnection,
  onProgress: (percent: number) => void,
  verb: 'read' | 'save',
  advice: string,
) {
  const result = await pullAllProjectsFromDevice(
    connection,
    device.serial,
    (_slot, percent) => onProgress(percent),
    device.model,
  );
  if (result.failedSlots.length > 0)
    throw new Error(failedSlotsText(result.failedSlots, verb, advice));
  return result;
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
    const setName = name.trim() || `Device capture ${utcDate()}`;
    const id = 'project-set-capture';
    notifications.show({
      id,
      loading: true,
      autoClose: false,
      title: 'Capturing Device',
      message: 'Reading the current device projects into your library...',
      ...closeLabel,
    });
    try {
      const result = await pullAllOrFail(
        device,
        device.connection,
        setCaptureProgress,
        'read',
        'No set was created.  Please reconnect and try again.',
      );
      await depsRef.current.reloadLibrary();
      if (result.saved.length === 0) {
        notifications.update({
          id,
          loading: false,
          color: 'yellow',
          title: 'Nothing To Capture',
          message: 'The device has no saved projects to capture.',
          autoClose: 6000,
        });
        return true;
      }
      const set = await createProjectSet({
        name: setName,
        projectIds: result.saved.map((p) => p.id),
      });
      await reloadSets();
      setSelectedId(set.id);
      const n = set.projectIds.length;
      log('info', `Captured device as set ${set.id}: ${n} projects`);
      notifications.update({
        id,
        loading: false,
        color: 'green',
        title: 'Device Captured',
        message: `Created "${set.name}" from ${n} project${pluralS(n)} on your device.`,
        autoClose: 6000,
      });
      return true;
    } catch (error) {
      log('error', `Capture device failed: ${errorText(error)}`);
      fail('Capture Failed', errorText(error, 'The device could not be captured.'), id);
      return false;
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
    const id = 'project-set-load';
    let failedTitle = 'Load Failed';
    let snapshotSet: string | null = null;
    let job: DeviceJob | null = null;
    const phase = (title: string, message: string, text: string) => {
      setLoadPhase(text);
      job?.report({ message: text });
      notifications.show({ id, loading: true, autoClose: false, title, message, ...closeLabel });
    };
    // the whole load holds the device: a second load, a restore or an upload cannot write between
    // the protection and the last project
    const holding = <T>(work: (connection: ProjectDeviceConnection) => Promise<T>) =>
      device.runDeviceJob
        ? holdProjectDevice(device.runDeviceJob, SET_LOAD_JOB, (connection, held) => {
            job = held;
            return work(connection);
          })
        : work(device.connection);
    try {
      await holding(async (connection) => {
        // what the set's pads would not find on the device is asked before anything is written,
        // protection included
        const checks = await checkSetSounds(setId, connection, {
          targetDeviceModel: device.model,
          deviceSerial: device.serial,
        });
        const asked = soundCheckQuestion(
          checks.map((c) => ({ project: `${c.slot} "${c.projectName}"`, check: c.check })),
          'load',
        );
        if (asked) {
          setLoadPhase(ANSWER_AWAITED.message);
          job?.report(ANSWER_AWAITED);
          const goOn = await new Promise<boolean>((resolve) =>
            setSoundQuestion({
              asked,
              answer: (yes) => {
                setSoundQuestion(null);
                resolve(yes);
              },
            }),
          );
          if (!goOn) throw new KindedError('cancelled', LOAD_DECLINED_TEXT);
        }
        if (protection === 'backup') {
          failedTitle = 'Backup Failed';
          if (!isDesktop || !fullDeviceBackup) {
            throw new Error(
              'A full device backup is only available in the desktop app.  Choose the snapshot option instead.',
            );
          }
          phase(
            'Backing Up Device',
            'Saving a full device backup to your library...',
            'Backing up the current device (this can take a while)...',
          );
          if (!(await fullDeviceBackup(job ?? undefined))) {
            throw new Error(
              'The full device backup did not complete, so your device was not changed.  Please try again.',
            );
          }
        } else if (protection === 'snapshot') {
          failedTitle = 'Snapshot Failed';
          phase(
            'Snapshotting Device',
            'Saving the current device projects to your library...',
            'Snapshotting the current device...',
          );
          const result = await pullAllOrFail(
            device,
            connection,
            setLoadProgress,
            'save',
            'Your device was not changed.  Please reconnect and try again.',
          );
          if (result.saved.length > 0) {
            snapshotSet = snapshotName.trim() || `Device snapshot ${utcDate()}`;
            await createProjectSet({
              name: snapshotSet,
              projectIds: result.saved.map((p) => p.id),
            });
          }
          await depsRef.current.reloadLibrary();
          await reloadSets();
        }
        failedTitle = 'Load Failed';
        setLoadProgress(0);
        phase(
          'Loading Set',
          'Writing the set to your device...',
          'Writing the set to your device...',
        );
        const result = await loadProjectSetToDevice(setId, connection, {
          onProgress: (percent) => {
            setLoadProgress(Math.round(percent));
            job?.report({
              message: 'Writing the set to your device...',
              done: Math.round(percent),
              total: 100,
            });
          },
          targetDeviceModel: device.model,
          deviceSerial: device.serial,
        });
        log(
          'info',
          `Loaded set ${setId}: pushed=${result.pushed}, skippedMissing=${result.skippedMissing}, lastSlot=${result.lastSlot}`,
        );
        const loaded = loadedText(result.pushed, result.lastSlot, result.skippedMissing);
        // a load whose pads do not all play their own sounds is not a plain success
        const warned = result.warnings.length > 0;
        notifications.update({
          id,
          loading: false,
          color: warned ? 'yellow' : 'green',
          title: warned ? 'Set Loaded With Warnings' : 'Set Loaded',
          message: warned ? `${loaded} ${loadWarningsText(result.warnings)}` : loaded,
          autoClose: warned ? false : 6000,
        });
      });
      return true;
    } catch (error) {
      if (errorKind(error) === 'cancelled') {
        log('info', `Load set ${setId}: ${errorText(error)}`);
        notifications.show({
          id,
          color: 'gray',
          title: 'Load Cancelled',
          message: errorText(error),
          loading: false,
          autoClose: 6000,
          ...closeLabel,
        });
        return false;
      }
      log('error', `Load set ${setId} failed: ${errorText(error)}`);
      const advice =
        error instanceof SetLoadError && error.written.length > 0
          ? `  ${partialLoadAdvice(protection, snapshotSet)}`
          : '';
      fail(
        failedTitle,
        errorText(error, 'The set could not be loaded to your device.') + advice,
        id,
      );
      return false;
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
