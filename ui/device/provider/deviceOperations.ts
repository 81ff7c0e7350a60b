// The file operations pages call, over whichever link is connected: each notes device
// activity first, and the ones a lost connection must not outlive report it. Every write
// passes the connection's write gate: as a job's write when built for a job, else as a
// single write, which is refused while a job holds the gate.
import type { DownloadResult, ProgressCallback, StorageInfo } from '../connection/ConnectedDevice';
import type { DeviceConnectionLink } from '../connection/DeviceConnectionLink';
import type { DeviceJob, DeviceJobOptions, DeviceWriteGate } from '../connection/DeviceWriteGate';
import type { SampleMetadata } from '../metadata/sampleMetadata';
import { ROOT_FOLDER_NODE_ID } from '../protocol/commands';
import { findSoundsFolder, readFolder } from '../connection/folderReads';
import { noDeviceError } from '../sysex/errors';
import {
  deleteSlotSound,
  writeSlotSound,
  writeSlotWav,
  type SlotWriteResult,
  type SlotWriteTarget,
  type SoundUpload,
  type WavUpload,
} from '../slots/slotWrites';
import {
  renameSlotSound,
  writeSlotSettings,
  type SlotRenameResult,
  type SlotSettingsResult,
  type SoundRename,
  type SoundSettingsWrite,
} from '../slots/slotRecordWrites';
import { readSlotRecord } from '../slots/slotReads';
import type { DeviceFileEntry, GroupDump } from '../protocol/parsers';

export { readFolder, findSoundsFolder };

export interface OperationsHost {
  /** The connected link: the real connection or the simulated device. */
  link(): DeviceConnectionLink | null;
  /** An operation begins; the returned function says it ended. */
  noteActivity(): () => void;
  /** An operation on `link` failed; the host decides whether that was a lost connection. */
  onFailure(link: DeviceConnectionLink, error: unknown): void;
  /** The one write gate every write of these operations passes. */
  gate: DeviceWriteGate;
}

export type DeviceOperations = ReturnType<typeof createDeviceOperations>;

/** The operations a job's work uses while it holds the gate, with the job itself. */
export interface DeviceJobSession {
  job: DeviceJob;
  ops: DeviceOperations;
}

/**
 * The operations over the host's link; built for `job`, their writes pass the gate while that
 * job holds it, else each write is a single write of its own.
 */
export function createDeviceOperations(host: OperationsHost, job?: DeviceJob) {
  /**
   * Notes activity and runs the operation on the connected link. With `watchLoss` its
   * failure is reported to the host (which tells a lost connection from a refusal)
   * before it goes on to the caller.
   */
  const run = async <T>(
    op: (link: DeviceConnectionLink) => Promise<T>,
    { watchLoss = false, logMissing = false } = {},
  ): Promise<T> => {
    const link = host.link();
    if (!link) {
      if (logMissing)
        console.error('[DeviceConnectionContext] No device connected - deviceRef.current is null');
      throw noDeviceError();
    }
    const ended = host.noteActivity();
    try {
      return await op(link);
    } catch (error) {
      if (watchLoss) host.onFailure(link, error);
      throw error;
    } finally {
      ended();
    }
  };
  const guarded = <T>(op: (link: DeviceConnectionLink) => Promise<T>, logMissing = false) =>
    run(op, { watchLoss: true, logMissing });
  const plain = <T>(op: (link: DeviceConnectionLink) => Promise<T>, logMissing = false) =>
    run(op, { logMissing });
  const write = <T>(send: () => Promise<T>): Promise<T> =>
    job ? host.gate.writeAs(job, send) : host.gate.writeAlone(send);

  return {
    listFiles: (nodeId = ROOT_FOLDER_NODE_ID): Promise<DeviceFileEntry[]> =>
      guarded((l) => readFolder(l, nodeId)),
    dumpGroup: (group: number): Promise<GroupDump | null> => plain((l) => l.dumpGroup(group)),
    getFileMetadata: (fileId: number): Promise<SampleMetadata | null> =>
      guarded((l) => l.getFileMetadata(fileId)),
    setFileMetadata: (fileId: number, metadata: SampleMetadata): Promise<void> =>
      write(() => guarded((l) => l.setFileMetadata(fileId, metadata))),
    /** Renames a slot's sound, on the condition that it is the one the caller saw. */
    renameSound: (rename: SoundRename): Promise<SlotRenameResult> =>
      write(() => guarded((l) => renameSlotSound(l, rename))),
    /** Writes a slot's sound's settings, on the condition that it is the one the caller saw. */
    writeSoundSettings: (settings: SoundSettingsWrite): Promise<SlotSettingsResult> =>
      write(() => guarded((l) => writeSlotSettings(l, settings))),
    /** Deletes a slot's sound, on the condition that it is the one the caller saw. */
    deleteSound: (target: SlotWriteTarget): Promise<SlotWriteResult> =>
      write(() => guarded((l) => deleteSlotSound(l, target))),
    playFile: (fileId: number): Promise<void> => guarded((l) => l.startPlayback(fileId)),
    auditionSlot: (fileId: number): Promise<void> => plain((l) => l.auditionSlot(fileId)),
    stopPlayback: (fileId: number): Promise<void> => guarded((l) => l.stopPlayback(fileId)),
    /** Writes a sound into a slot, on the condition that the slot holds what the caller saw. */
    writeSound: (upload: SoundUpload): Promise<SlotWriteResult> =>
      write(() => guarded((l) => writeSlotSound(l, upload), true)),
    /** Writes a PCM WAV file into a slot as 16-bit PCM, on the same condition. */
    writeWav: (upload: WavUpload): Promise<SlotWriteResult> =>
      write(() => guarded((l) => writeSlotWav(l, upload), true)),
    /** What a slot holds now: its record, or none for an empty slot. Never waits for the gate. */
    readSlotRecord: (nodeId: number, options?: { withSize?: boolean }) =>
      guarded((l) => readSlotRecord(l, nodeId, options)),
    /** Replaces a project folder's archive (or writes a new project); not a sound slot. */
    writeProject: (
      bytes: Uint8Array,
      name: string,
      projectsFolder: number,
      fileId = 0,
      onProgress?: ProgressCallback,
    ): Promise<number> =>
      write(() =>
        guarded(
          (l) => l.uploadRawFile(bytes, name, projectsFolder, fileId, onProgress, true),
          true,
        ),
      ),
    downloadFile: (fileId: number, onProgress?: ProgressCallback): Promise<DownloadResult> =>
      guarded((l) => l.downloadFile(fileId, onProgress), true),
    getStorageInfo: (): Promise<StorageInfo | null> => plain((l) => l.getStorageInfo()),
  };
}

/** Runs a long device job on the host's gate; `work` writes through the session's operations. */
export type RunDeviceJob = <T>(
  name: string,
  work: (session: DeviceJobSession) => Promise<T>,
  options?: DeviceJobOptions,
) => Promise<T>;

export function deviceJobRunner(host: OperationsHost): RunDeviceJob {
  return (name, work, options) =>
    host.gate.run(name, (job) => work({ job, ops: createDeviceOperations(host, job) }), options);
}
