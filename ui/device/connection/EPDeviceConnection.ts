import { errorText } from '../../core/diagnostics/errors';
import { sessionLog } from '../../core/diagnostics/sessionLog';
import { parseWavFile, readTngeMetadata } from '../../audio';
import { MidiTransport } from '../midi/MidiTransport';
import { createTransport } from '../midi/factories';
import type { AvailableDevice, EPDevice } from '../midi/EPDevice';
import type { MidiAccessResolver } from '../midi/webMidi';
import { PromiseMutex } from '../sysex/PromiseMutex';
import {
  buildFileDeleteMessage,
  buildFileInitMessage,
  buildFileListMessage,
  buildGreetingMessage,
  buildGroupDumpMessage,
  buildPlaybackStartMessage,
  buildPlaybackStopMessage,
  buildProjectSwitchMessage,
} from '../protocol/builders';
import {
  DEFAULT_CHUNK_SIZE,
  DEVICE_SAMPLE_RATE,
  PROJECT_SWITCH_SESSION2,
  ROOT_FOLDER_NODE_ID,
} from '../protocol/commands';
import {
  parseFileInitResponse,
  parseFileListResponse,
  parseGreetingResponse,
  parseGroupDumpResponse,
  type DeviceFileEntry,
  type GreetingInfo,
  type GroupDump,
} from '../protocol/parsers';
import {
  estimateSampleDuration,
  truncateName,
  type SampleMetadata,
} from '../metadata/sampleMetadata';
import type {
  ConnectedDevice,
  DeviceLink,
  DownloadResult,
  ProgressCallback,
  StorageInfo,
} from './ConnectedDevice';
import type {
  DeleteOptions,
  DeviceConnectionLink,
  MetadataWriteOptions,
  UploadOptions,
} from './DeviceConnectionLink';
import { sendStatusCommand } from './deviceCommandOps';
import { isSysexExperimentEnabled } from '../../core/settings/featureFlags';
import { readFileMetadata, readFolderMetadataText, sendMetadata } from './metadataOps';
import { isMultisampleRecord } from '../metadata/metadataRules';
import { checkUploadCompatibility } from '../models/deviceModels';
import { announceDeviceWrite, slotOfSoundName, type DeviceWrite } from '../cache/deviceWrites';
import { downloadWhole, uploadRaw, WriteWithdrawnError } from './transferOps';
import { prepareWavUpload, type TngeMetadataReader, type WavSource } from './wavUpload';

export interface DeviceFileEntryWithMetadata extends DeviceFileEntry {
  metadata?: SampleMetadata | null;
  duration?: number;
}

export interface EPDeviceConnectionOptions {
  readTngeMetadata?: TngeMetadataReader;
}

/** The one connection to a device: its identity, chunk size and every file operation. */
export class EPDeviceConnection implements DeviceLink, DeviceConnectionLink {
  readonly cachesSamples = true;
  chunkSize = DEFAULT_CHUNK_SIZE;
  currentDevice: ConnectedDevice | null = null;
  readonly operationMutex = new PromiseMutex();
  readonly transport: MidiTransport;
  private readonly readTngeMetadata: TngeMetadataReader;

  constructor(transport?: MidiTransport, options: EPDeviceConnectionOptions = {}) {
    this.transport = transport ?? createTransport();
    this.readTngeMetadata =
      options.readTngeMetadata ??
      ((bytes) => readTngeMetadata(bytes) as Promise<SampleMetadata | null>);
  }

  static initializeMidi(): Promise<boolean> {
    return MidiTransport.initialize();
  }

  static async getAvailableDevices(): Promise<AvailableDevice[]> {
    const devices = await MidiTransport.getAvailableDevices();
    return devices.map(({ id, name, manufacturer }) => ({ id, name, manufacturer }));
  }

  setAccessResolver(resolver: MidiAccessResolver): void {
    this.transport.setAccessResolver(resolver);
  }

  request(payload: Uint8Array, options?: { session2Override?: number }): Promise<Uint8Array> {
    return this.transport.sendRequest(payload, options);
  }

  private exclusive<T>(fn: () => Promise<T>): Promise<T> {
    return this.operationMutex.execute(fn);
  }

  async connect(device: EPDevice): Promise<void> {
    await this.transport.connect(device);
    this.currentDevice = { ...device };
    try {
      const info = await this.sendGreeting();
      this.currentDevice = { ...device, ...info };
      sessionLog(
        'info',
        `[Device] Connected: product=${info.product ?? 'unknown'}, serial=${info.serial ?? 'N/A'}, firmware=v${info.os_version ?? 'N/A'}, sku=${info.sku ?? 'N/A'}`,
      );
    } catch (error) {
      // The error's own rendering, kind included ("Error: Request timed out ..."), so
      // the user and the log can tell a time-out from a vanished port.
      sessionLog('error', `[Device] Connection failed: ${String(error)}`);
      this.disconnect();
      throw new Error(`Failed to connect to device: ${String(error)}`);
    }
    try {
      await this.initializeFileSession();
    } catch (error) {
      sessionLog('warn', `[Device] File session init failed: ${errorText(error)}`);
    }
  }

  disconnect(): void {
    sessionLog('info', '[Device] Disconnected');
    this.transport.disconnect();
    this.currentDevice = null;
  }

  isConnected(): boolean {
    return this.transport.isConnected();
  }

  getConnectedDevice(): ConnectedDevice | null {
    return this.currentDevice;
  }

  async sendGreeting(): Promise<GreetingInfo> {
    return parseGreetingResponse(await this.request(buildGreetingMessage()));
  }

  async initializeFileSession(): Promise<void> {
    this.chunkSize = parseFileInitResponse(
      await this.request(buildFileInitMessage(DEFAULT_CHUNK_SIZE, 1)),
    );
  }

  listFiles(parentNodeId = ROOT_FOLDER_NODE_ID, page = 0): Promise<DeviceFileEntry[]> {
    return this.exclusive(async () =>
      parseFileListResponse(await this.request(buildFileListMessage(parentNodeId, page))),
    );
  }

  async listFilesWithMetadata(
    parentNodeId = ROOT_FOLDER_NODE_ID,
  ): Promise<DeviceFileEntryWithMetadata[]> {
    const entries: DeviceFileEntryWithMetadata[] = await this.listFiles(parentNodeId, 0);
    for (const entry of entries) {
      if (entry.isDirectory) continue;
      try {
        entry.metadata = await this.getFileMetadata(entry.nodeId);
        entry.duration = estimateSampleDuration(entry.size, entry.metadata);
      } catch (error) {
        console.error(`Failed to get metadata for file ${entry.nodeId}:`, error);
      }
    }
    return entries;
  }

  getFileMetadata(fileId: number): Promise<SampleMetadata | null> {
    return this.exclusive(() => readFileMetadata(this, fileId));
  }

  /** Writes a record by the device's rules; the caller must hold the operation mutex. */
  sendMetadata(fileId: number, metadata: SampleMetadata): Promise<void> {
    return sendMetadata(this, fileId, metadata);
  }

  async setFileMetadata(
    fileId: number,
    metadata: SampleMetadata,
    options: MetadataWriteOptions = {},
  ): Promise<void> {
    this.checkSoundFits(metadata);
    return this.exclusive(async () => {
      await this.initializeFileSession();
      let record = metadata;
      if (options.basedOn) {
        // read right before the write: nothing but the write itself comes between
        const current = await readFileMetadata(this, fileId);
        const made = options.basedOn(current);
        if (made === null) throw new WriteWithdrawnError(fileId, current);
        this.checkSoundFits(made);
        record = made;
      }
      await sendMetadata(this, fileId, record);
      await this.initializeFileSession();
    });
  }

  async renameSlot(fileId: number, newName: string): Promise<void> {
    const name = truncateName(newName.trim());
    if (name === '') throw new Error('renameSlot: newName must not be empty');
    let current: SampleMetadata | null = null;
    try {
      current = await this.getFileMetadata(fileId);
    } catch {
      current = null;
    }
    await this.setFileMetadata(fileId, {
      name,
      channels: current?.channels ?? 1,
      samplerate: current?.samplerate ?? DEVICE_SAMPLE_RATE,
      format: current?.format ?? 's16',
    });
  }

  getStorageInfo(): Promise<StorageInfo | null> {
    return this.exclusive(async () => {
      try {
        const root = parseFileListResponse(
          await this.request(buildFileListMessage(ROOT_FOLDER_NODE_ID, 0)),
        );
        const sounds = root.find((e) => e.isDirectory && e.name.toLowerCase() === 'sounds');
        if (!sounds) {
          console.warn('[EPDeviceConnection] Could not find sounds folder for storage info');
          return null;
        }
        const text = await readFolderMetadataText(this, sounds.nodeId);
        let record: Record<string, unknown>;
        try {
          record = JSON.parse(text) as Record<string, unknown>;
        } catch (error) {
          console.warn('[EPDeviceConnection] Failed to parse folder metadata:', error);
          return null;
        }
        if (record?.max_capacity === undefined || record?.free_space_in_bytes === undefined)
          return null;
        const maxCapacity = Number(record.max_capacity);
        const freeSpace = Number(record.free_space_in_bytes);
        return { maxCapacity, freeSpace, usedSpace: maxCapacity - freeSpace };
      } catch (error) {
        console.error('[EPDeviceConnection] Failed to get storage info:', error);
        return null;
      }
    });
  }

  /**
   * Refuses, before any byte is sent, a multisample for a model that has none: the device
   * would keep the zones' audio as one plain sound and refuse the zones only in a reply the
   * paged metadata write does not read. Project archives are not sounds and pass.
   */
  private checkSoundFits(metadata: SampleMetadata | null | undefined): void {
    if (!isMultisampleRecord(metadata)) return;
    const refusal = checkUploadCompatibility(this.currentDevice?.product, null, true);
    if (refusal) throw new Error(refusal);
  }

  async uploadRawFile(
    bytes: Uint8Array,
    name: string,
    parentNodeId: number,
    fileId = 0,
    onProgress?: ProgressCallback,
    isProject = false,
    metadata?: SampleMetadata | null,
    options: UploadOptions = {},
  ): Promise<number> {
    if (!isProject) this.checkSoundFits(metadata);
    let opened: number | null = null;
    try {
      return await this.exclusive(() =>
        uploadRaw(this, {
          bytes,
          name,
          parentNodeId,
          fileId,
          onProgress,
          isProject,
          metadata,
          closeIf: options.closeIf,
          onOpened: (id) => (opened = id),
        }),
      );
    } finally {
      if (opened !== null)
        await this.announceWrite(isProject ? 'project' : 'sound', [fileId, opened], name);
    }
  }

  /**
   * Tells the caches a write reached the device: once the device accepted its start, the
   * slot or project may hold new bytes even when a later step failed.
   */
  private announceWrite(kind: DeviceWrite['kind'], ids: number[], name: string): Promise<void> {
    const slot = kind === 'sound' ? slotOfSoundName(name) : null;
    return announceDeviceWrite({
      serial: this.currentDevice?.serial ?? null,
      kind,
      ids: slot === null ? ids : [...ids, slot],
    });
  }

  async uploadFile(
    file: WavSource,
    parentNodeId: number,
    fileId = 0,
    onProgress?: ProgressCallback,
    nameOverride?: string,
  ): Promise<number> {
    const prepared = await prepareWavUpload(file, nameOverride, this.readTngeMetadata);
    this.checkSoundFits(prepared.metadata);
    let opened: number | null = null;
    try {
      return await this.uploadPrepared(prepared, parentNodeId, fileId, onProgress, (id) => {
        opened = id;
      });
    } finally {
      if (opened !== null) await this.announceWrite('sound', [fileId, opened], prepared.name);
    }
  }

  private uploadPrepared(
    prepared: Awaited<ReturnType<typeof prepareWavUpload>>,
    parentNodeId: number,
    fileId: number,
    onProgress: ProgressCallback | undefined,
    noteOpened: (id: number) => void,
  ): Promise<number> {
    return this.exclusive(async () => {
      const assigned = await uploadRaw(this, {
        bytes: prepared.pcm,
        name: prepared.name,
        parentNodeId,
        fileId,
        onProgress,
        isProject: false,
        metadata: prepared.metadata,
        audioInfo: { channels: prepared.channels, samplerate: prepared.samplerate },
        onOpenFailed: (error) =>
          sessionLog('error', `[Device] Upload PUT_INIT failed: ${errorText(error)}`),
        onOpened: (id) => {
          noteOpened(id);
          sessionLog(
            'info',
            `[Device] Upload init: assignedFileId=${id}, size=${prepared.pcm.length}`,
          );
        },
      });
      sessionLog(
        'info',
        `[Device] Upload complete: fileId=${assigned}, bytes=${prepared.pcm.length}`,
      );
      return assigned;
    });
  }

  downloadFile(
    fileId: number,
    onProgress?: ProgressCallback,
    signal?: AbortSignal,
  ): Promise<DownloadResult> {
    return this.exclusive(() => downloadWhole(this, fileId, onProgress, signal));
  }

  async deleteFile(fileId: number, options: DeleteOptions = {}): Promise<void> {
    await this.exclusive(async () => {
      if (options.deleteIf) {
        // read right before the delete: no other request comes between the two
        const current = await readFileMetadata(this, fileId);
        if (!options.deleteIf(current)) throw new WriteWithdrawnError(fileId, current);
      }
      await sendStatusCommand(
        this,
        buildFileDeleteMessage(fileId),
        'Delete',
        (f) => `[Device] Delete failed: fileId=${fileId}, ${f}`,
      );
    });
    await this.announceWrite('sound', [fileId], '');
  }

  startPlayback(fileId: number): Promise<void> {
    return this.exclusive(() =>
      sendStatusCommand(this, buildPlaybackStartMessage(fileId), 'Playback start'),
    );
  }

  auditionSlot(fileId: number): Promise<void> {
    return this.startPlayback(fileId);
  }

  stopPlayback(fileId: number): Promise<void> {
    return this.exclusive(() =>
      sendStatusCommand(this, buildPlaybackStopMessage(fileId), 'Playback stop'),
    );
  }

  async switchActiveProject(project: number): Promise<void> {
    if (!isSysexExperimentEnabled('projectSwitch')) {
      throw new Error('switchActiveProject is gated behind SYSEX_EXPERIMENTAL_FLAGS.projectSwitch');
    }
    const payload = buildProjectSwitchMessage(project);
    return this.exclusive(() =>
      sendStatusCommand(this, payload, 'Project switch', undefined, {
        session2Override: PROJECT_SWITCH_SESSION2,
      }),
    );
  }

  async dumpGroup(group: number): Promise<GroupDump | null> {
    if (!isSysexExperimentEnabled('groupDump')) {
      throw new Error(
        'dumpGroup is gated behind SYSEX_EXPERIMENTAL_FLAGS.groupDump until the response layout is hardware-verified',
      );
    }
    return this.exclusive(async () =>
      parseGroupDumpResponse(await this.request(buildGroupDumpMessage(group))),
    );
  }

  async analyzeWavFile(file: WavSource) {
    return parseWavFile(new Uint8Array(await file.arrayBuffer()));
  }
}
