// The set screen's work on the device, apart from its state: capturing the device's projects
// as a new set, and loading a set after asking about the sounds its pads would not find and
// protecting what the device holds; each one tells its progress and end in one notice.
import { notifications } from '@mantine/notifications';
import { errorKind, errorText, KindedError, sessionLog, type HeldDeviceJob } from '../../../core';
import {
  ANSWER_AWAITED,
  type DeviceJob,
  type DeviceModelId,
  type RunDeviceJob,
} from '../../../device';
import { holdProjectDevice, type ProjectDeviceConnection } from '../../../project-codec';
import { pullAllProjectsFromDevice } from '../../../library';
import { SetLoadError, checkSetSounds, loadProjectSetToDevice } from '../setOperations';
import { LOAD_DECLINED_TEXT, soundCheckQuestion } from '../../device/soundCheck';
import type { PendingSoundQuestion } from '../../view/SoundQuestionPanel';
import { createProjectSet } from '../projectSetStore';
import {
  failedSlotsText,
  loadedText,
  loadWarningsText,
  partialLoadAdvice,
  pluralS,
  utcDate,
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

export const closeLabel = { closeButtonProps: { 'aria-label': 'Close notification' } };
export const log = (level: 'info' | 'error', text: string) =>
  sessionLog(level, `[useProjectSets] ${text}`);

export function fail(title: string, message: string, id?: string) {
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

/** What the screen's state hears of a capture. */
export interface CaptureHooks {
  onProgress(percent: number): void;
  reloadLibrary(): Promise<void>;
  reloadSets(): Promise<void>;
  select(setId: string): void;
}

/** Captures the device's projects as a new set; answers whether the dialog may close. */
export async function captureDeviceAsSet(
  device: SetsDevice,
  name: string,
  hooks: CaptureHooks,
): Promise<boolean> {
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
      hooks.onProgress,
      'read',
      'No set was created.  Please reconnect and try again.',
    );
    await hooks.reloadLibrary();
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
    await hooks.reloadSets();
    hooks.select(set.id);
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
  }
}

export interface SetLoad {
  setId: string;
  protection: Protection;
  snapshotName: string;
  device: SetsDevice;
  isDesktop: boolean;
  fullDeviceBackup?: (within?: HeldDeviceJob) => Promise<boolean>;
}

/** What the screen's state hears of a load, and how it asks the user about missing sounds. */
export interface LoadHooks {
  onPhase(text: string | null): void;
  onProgress(percent: number): void;
  ask(asked: PendingSoundQuestion['asked']): Promise<boolean>;
  reloadLibrary(): Promise<void>;
  reloadSets(): Promise<void>;
}

/** Protects the device as chosen, then writes the set; answers whether the dialog may close. */
export async function loadSetToDevice(
  { setId, protection, snapshotName, device, isDesktop, fullDeviceBackup }: SetLoad,
  hooks: LoadHooks,
): Promise<boolean> {
  const id = 'project-set-load';
  let failedTitle = 'Load Failed';
  let snapshotSet: string | null = null;
  let job: DeviceJob | null = null;
  const phase = (title: string, message: string, text: string) => {
    hooks.onPhase(text);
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
        hooks.onPhase(ANSWER_AWAITED.message);
        job?.report(ANSWER_AWAITED);
        const goOn = await hooks.ask(asked);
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
          hooks.onProgress,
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
        await hooks.reloadLibrary();
        await hooks.reloadSets();
      }
      failedTitle = 'Load Failed';
      hooks.onProgress(0);
      phase(
        'Loading Set',
        'Writing the set to your device...',
        'Writing the set to your device...',
      );
      const result = await loadProjectSetToDevice(setId, connection, {
        onProgress: (percent) => {
          hooks.onProgress(Math.round(percent));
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
    fail(failedTitle, errorText(error, 'The set could not be loaded to your device.') + advice, id);
    return false;
  }
}
