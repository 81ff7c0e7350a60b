// Writing a rendered sample straight into a device slot: the PCM of its data chunk, its TNGE
// metadata with the device's name and format fields, then the local copy of that slot. Loop
// points in that metadata do not reach the device (it computes its own), and the result says so.
import { readTngeMetadata, stripSlotPrefix, walkRiffChunks } from '../../audio';
import {
  type DeviceCacheEntry,
  type SampleMetadata,
  getDeviceCache,
  hasLoopPoints,
  loopPointsLostNote,
  mergeUploadMetadata,
  noDeviceError,
  saveDeviceCache,
  setSampleData,
} from '../../device';
import type { PendingUpload } from './pendingUpload';

export interface SlotUploadDevice {
  /** Serial of the connected real device; none without one (the simulated device counts as none). */
  serial: string | null;
  listFiles(nodeId: number): Promise<{ nodeId: number; name: string; isDirectory: boolean }[]>;
  uploadRawFile(
    bytes: Uint8Array,
    name: string,
    parentId: number,
    fileId?: number,
    onProgress?: (sent: number, total: number) => void,
    isProject?: boolean,
    metadata?: SampleMetadata,
  ): Promise<number>;
}

export interface SlotUploadStore {
  getDeviceCache(serial: string): Promise<DeviceCacheEntry | null>;
  saveDeviceCache(entry: DeviceCacheEntry): Promise<void>;
  setSampleData(
    serial: string,
    slot: number,
    nodeId: number,
    data: Uint8Array,
    metadata: SampleMetadata | null,
  ): Promise<void>;
}

export const deviceSlotStore: SlotUploadStore = { getDeviceCache, saveDeviceCache, setSampleData };

export type SlotUploadSample = Pick<
  PendingUpload,
  'wavData' | 'sampleName' | 'channels' | 'sampleRate' | 'format'
>;

export interface SlotUploadResult {
  nodeId: number;
  /** The sample carried loop points, which the device does not take from a write. */
  loopPointsLost: boolean;
}

/** The notice of a sample written into a slot. */
export function slotUploadDoneText(name: string, slot: number, result: SlotUploadResult): string {
  return `"${name}" uploaded to slot ${slot}.${loopPointsLostNote(result.loopPointsLost ? 1 : 0)}`;
}

const DEVICE_NAME_LENGTH = 16;

/** The bytes of the first "data" chunk of a WAV, or none. */
export function wavDataChunk(wav: Uint8Array): Uint8Array | null {
  for (const chunk of walkRiffChunks(wav, 12)) {
    if (chunk.id !== 'data') continue;
    if (chunk.dataOffset + chunk.size > wav.length) return null;
    return wav.slice(chunk.dataOffset, chunk.dataOffset + chunk.size);
  }
  return null;
}

/** The name the device shows: no leading slot number, at most 16 characters (whole code points). */
export function deviceSampleName(name: string): string {
  return [...stripSlotPrefix(name)].slice(0, DEVICE_NAME_LENGTH).join('');
}

async function soundsFolderId(device: SlotUploadDevice, serial: string, store: SlotUploadStore) {
  const cached = await store.getDeviceCache(serial);
  if (cached && cached.soundsFolderId > 0) return cached.soundsFolderId;
  const root = await device.listFiles(0);
  const sounds = root.find((e) => e.isDirectory && e.name.toLowerCase() === 'sounds');
  if (!sounds) throw new Error('Could not find sounds folder on device');
  await store.saveDeviceCache({
    serial,
    soundsFolderId: sounds.nodeId,
    files: cached?.files ?? [],
    lastUpdated: Date.now(),
  });
  return sounds.nodeId;
}

export async function uploadToSlot(
  device: SlotUploadDevice,
  sample: SlotUploadSample,
  slot: number,
  options: { onProgress?: (percent: number) => void; store?: SlotUploadStore } = {},
): Promise<SlotUploadResult> {
  const store = options.store ?? deviceSlotStore;
  const serial = device.serial;
  if (!serial) throw noDeviceError();
  const folder = await soundsFolderId(device, serial, store);
  const pcm = wavDataChunk(sample.wavData);
  if (!pcm) throw new Error('Could not extract PCM data from WAV file');
  let tnge: SampleMetadata | null = null;
  try {
    tnge = (await readTngeMetadata(sample.wavData)) as SampleMetadata | null;
  } catch {
    tnge = null;
  }
  const metadata = mergeUploadMetadata(tnge, {
    name: deviceSampleName(sample.sampleName),
    channels: sample.channels,
    samplerate: sample.sampleRate,
    format: sample.format,
  });
  // read before the upload: the connection takes the keys the device computes out of the record
  const loopPointsLost = hasLoopPoints(metadata);
  const nodeId = await device.uploadRawFile(
    pcm,
    metadata.name as string,
    folder,
    slot,
    (sent, total) => options.onProgress?.(Math.floor((sent / Math.max(1, total)) * 100)),
    false,
    metadata,
  );
  try {
    await store.setSampleData(serial, slot, nodeId, pcm, metadata);
  } catch (error) {
    console.warn('[uploadToSlot] Could not refresh the local copy of the slot:', error);
  }
  return { nodeId, loopPointsLost };
}
