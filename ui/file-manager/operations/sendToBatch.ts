// Turns selected device slots into 16-bit WAV files for the batch processor, each with where it
// came from and the slot's own settings, so the results can be written back later.
import { buildDeviceSampleWav, encodePcm16 } from '../../audio';
import { safeFileBaseName, type BatchFileOrigin } from '../../core';
import {
  isPartialMetadata,
  readVerifiedSound,
  slotRecordOf,
  SoundChecksumError,
  type SampleMetadata,
  type SlotRecord,
} from '../../device';
import { slotDisplayName, type SlotMap } from '../model/slotModel';
import { decodeRawPcm, isLoopOrMultiRegion } from './optimise';
import { captureSlotSettings } from './slotSettings';

export interface BatchSource {
  slotMap: SlotMap;
  serial: string;
  product: string | null;
  downloadFile: (nodeId: number) => Promise<Uint8Array>;
  getFileMetadata: (nodeId: number) => Promise<SampleMetadata | null>;
}

export interface PreparedBatch {
  files: File[];
  origins: BatchFileOrigin[];
  /** Slots left out: unknown rate, failed or empty download, undecodable audio. */
  skipped: number[];
  /** Slots sent without settings; writing back over them reads the device once more. */
  unreadable: number[];
  /** Why each sound that never matched the device's checksum was left out, naming it. */
  notWhole: string[];
}

const KNOWN_FORMATS = ['u8', 's16', 's24', 's32'];

const usable = (metadata: SampleMetadata | null): metadata is SampleMetadata =>
  !!metadata && Object.keys(metadata).length > 0 && !isPartialMetadata(metadata);

const num = (value: unknown): number | undefined =>
  typeof value === 'number' && Number.isFinite(value) ? value : undefined;

export async function prepareBatchFiles(
  slots: readonly number[],
  source: BatchSource,
): Promise<PreparedBatch> {
  const out: PreparedBatch = { files: [], origins: [], skipped: [], unreadable: [], notWhole: [] };
  for (const slot of [...slots].sort((a, b) => a - b)) {
    const row = source.slotMap.get(slot);
    if (!row) continue;
    const device = await source.getFileMetadata(row.nodeId).catch(() => null);
    const fromDevice = usable(device);
    const listed = row.metadata ?? null;
    const captured = fromDevice
      ? captureSlotSettings(device, source.product, 'device', isLoopOrMultiRegion)
      : captureSlotSettings(listed, source.product, 'listing', isLoopOrMultiRegion);
    const info = fromDevice ? device : (listed ?? {});
    const channels = num(info.channels) ?? 1;
    const sampleRate = num(info.samplerate) ?? 0;
    const format = KNOWN_FORMATS.includes(String(info.format)) ? String(info.format) : 's16';
    if (sampleRate <= 0) {
      out.skipped.push(slot);
      continue;
    }
    let bytes: Uint8Array | null = null;
    let record: SlotRecord | null = null;
    try {
      const sound = {
        readMetadata: () => source.getFileMetadata(row.nodeId).catch(() => null),
        download: () => source.downloadFile(row.nodeId),
      };
      const read = await readVerifiedSound(sound, {
        slot,
        known: device,
        label: () => slotDisplayName(row, `Slot ${slot}`),
        outcome: 'It was left out of the batch.',
        logTag: 'FileManager',
      });
      bytes = read.data;
      // the sound the batch read, as the device described it: writing back states it
      record = slotRecordOf(read.metadata, read.data.length);
    } catch (error) {
      if (error instanceof SoundChecksumError) {
        out.notWhole.push(error.message);
        continue;
      }
    }
    const buffer =
      bytes && bytes.length > 0
        ? decodeRawPcm({ data: bytes, channels, sampleRate, format })
        : null;
    if (!buffer) {
      out.skipped.push(slot);
      continue;
    }
    if (!captured) out.unreadable.push(slot);
    const wav = buildDeviceSampleWav(encodePcm16(buffer), {
      sampleRate,
      channels,
      bitsPerSample: 16,
    });
    out.files.push(
      new File(
        [wav as BlobPart],
        `${safeFileBaseName(slotDisplayName(row, ''), `slot_${slot}`)}.wav`,
        {
          type: 'audio/wav',
        },
      ),
    );
    out.origins.push({
      slot,
      nodeId: row.nodeId,
      deviceSerial: source.serial,
      channels,
      sampleRate,
      format,
      slotSettings: captured ? { ...captured.slotSettings } : null,
      slotLooped: captured?.slotLooped ?? false,
      ...(record ? { record } : {}),
    });
  }
  return out;
}
