// The simulated EP-40 behind the same link as a real connection: it answers from its data
// set and keeps what is written to it in memory, so a tour's upload, rename or delete
// shows up in the next listing. Loaded on demand with its data set.
import { readTngeMetadata } from '../../audio';
import type { DownloadResult, ProgressCallback, StorageInfo } from '../connection/ConnectedDevice';
import type { DeviceConnectionLink } from '../connection/DeviceConnectionLink';
import { prepareWavUpload, type WavSource } from '../connection/wavUpload';
import {
  estimateSampleDuration,
  truncateName,
  type SampleMetadata,
} from '../metadata/sampleMetadata';
import { getModelSpec, sampleSlotsOf } from '../models/deviceModels';
import { ROOT_FOLDER_NODE_ID } from '../protocol/commands';
import { DevicePutInitError } from '../protocol/deviceErrors';
import type { DeviceFileEntry } from '../protocol/parsers';
import { loadDemoDataSet, type DemoDataSet, type DemoFileEntry } from './demoDataSet';

/** Demo sounds carry node ids above every real one, so they are never mistaken for slots. */
const DEMO_NODE_BASE = 100_000;

export class DemoDevice implements DeviceConnectionLink {
  readonly cachesSamples = false;
  private readonly sounds: DemoFileEntry[];
  /** The bytes of sounds uploaded to the demo device, by node id; factory entries have none. */
  private readonly audio = new Map<number, Uint8Array>();

  constructor(private readonly data: DemoDataSet = loadDemoDataSet()) {
    this.sounds = data.sounds.map((entry) => ({ ...entry, metadata: { ...entry.metadata } }));
  }

  get soundsFolderId(): number {
    return this.data.root[0].nodeId;
  }

  /** Storage figures and sample count as the header first shows them. */
  get storage(): StorageInfo {
    return { ...this.data.storage };
  }

  get sampleCount(): number {
    return this.sounds.length;
  }

  getConnectedDevice() {
    return this.data.device;
  }

  disconnect(): void {}

  private entry(fileId: number): DemoFileEntry | undefined {
    return this.sounds.find((s) => s.nodeId === fileId);
  }

  async listFiles(parentNodeId = ROOT_FOLDER_NODE_ID, page = 0): Promise<DeviceFileEntry[]> {
    if (page > 0) return [];
    if (parentNodeId === ROOT_FOLDER_NODE_ID) return this.data.root.map((e) => ({ ...e }));
    return parentNodeId === this.soundsFolderId ? this.sounds.map((e) => ({ ...e })) : [];
  }

  async getFileMetadata(fileId: number): Promise<SampleMetadata | null> {
    const found = this.entry(fileId);
    return found ? { ...found.metadata } : null;
  }

  async setFileMetadata(fileId: number, metadata: SampleMetadata): Promise<void> {
    const found = this.entry(fileId);
    if (!found) return;
    Object.assign(found.metadata, metadata);
    if (typeof metadata.name === 'string') {
      found.metadata.name = truncateName(metadata.name);
      found.sampleName = found.metadata.name;
    }
  }

  async renameSlot(fileId: number, newName: string): Promise<void> {
    const name = truncateName(newName.trim());
    if (name === '') throw new Error('renameSlot: newName must not be empty');
    await this.setFileMetadata(fileId, { name });
  }

  async deleteFile(fileId: number): Promise<void> {
    const index = this.sounds.findIndex((s) => s.nodeId === fileId);
    if (index >= 0) this.sounds.splice(index, 1);
    this.audio.delete(fileId);
  }

  async startPlayback(): Promise<void> {}

  async auditionSlot(): Promise<void> {}

  async stopPlayback(): Promise<void> {}

  private firstFreeSlot(): number {
    const used = new Set(this.sounds.map((s) => s.slot));
    for (
      let slot = getModelSpec('EP-40').userSampleSlotStart;
      slot <= sampleSlotsOf('EP-40').last;
      slot++
    )
      if (!used.has(slot)) return slot;
    throw new DevicePutInitError(1, 'no free slot');
  }

  async uploadRawFile(
    bytes: Uint8Array,
    name: string,
    parentNodeId: number,
    fileId = 0,
    onProgress?: ProgressCallback,
    isProject = false,
    metadata?: SampleMetadata | null,
  ): Promise<number> {
    // The simulated device has no projects folder: a project upload is taken and dropped.
    if (isProject) return fileId;
    if (parentNodeId !== this.soundsFolderId) throw new DevicePutInitError(1, 'invalid area');
    const slot = fileId || this.firstFreeSlot();
    const nodeId = DEMO_NODE_BASE + slot;
    const record: SampleMetadata = {
      channels: 1,
      samplerate: 46_875,
      format: 's16',
      ...(metadata ?? {}),
      name: truncateName(typeof metadata?.name === 'string' ? metadata.name : name),
    };
    record.duration = estimateSampleDuration(bytes.length, record);
    const entry: DemoFileEntry = {
      nodeId,
      flags: 0,
      size: bytes.length,
      name: `${String(slot).padStart(3, '0')}.pcm`,
      isDirectory: false,
      slot,
      sampleName: record.name as string,
      metadata: record,
    };
    const index = this.sounds.findIndex((s) => s.slot === slot);
    if (index >= 0) this.sounds[index] = entry;
    else this.sounds.push(entry);
    this.audio.set(nodeId, bytes.slice());
    onProgress?.(bytes.length, bytes.length);
    return slot;
  }

  async uploadFile(
    file: WavSource,
    parentNodeId: number,
    fileId = 0,
    onProgress?: ProgressCallback,
    nameOverride?: string,
  ): Promise<number> {
    const prepared = await prepareWavUpload(
      file,
      nameOverride,
      (bytes) => readTngeMetadata(bytes) as Promise<SampleMetadata | null>,
    );
    return this.uploadRawFile(
      prepared.pcm,
      prepared.name,
      parentNodeId,
      fileId,
      onProgress,
      false,
      prepared.metadata,
    );
  }

  async downloadFile(fileId: number): Promise<DownloadResult> {
    const data = this.audio.get(fileId) ?? new Uint8Array(0);
    return { data: data.slice(), filename: `${fileId}.pcm`, size: data.length };
  }

  async getStorageInfo(): Promise<StorageInfo | null> {
    return this.storage;
  }

  async dumpGroup(): Promise<null> {
    return null;
  }
}
