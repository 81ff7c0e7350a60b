// The record of one processed sample to be written back over, or beside, the slot it came from.
import {
  buildDeviceSampleWav,
  buildTngeWav,
  parseTngeMetadataBytes,
  type AudioBufferLike,
  reduceBitDepth,
  type ReducedBitDepth,
  encodePcm16,
} from '../../audio';
import { buildSlotSettingEdits, type DeviceSoundRecord } from '../../core';
import type {
  BatchDeviceOrigin,
  BatchSettings,
  BatchSlotSettingKey,
  WriteBackPlacement,
} from '../state/types';
import { buildBatchTngeMetadata, statedRate } from './batchTnge';
import { baseName } from './names';

export interface WriteBackSample {
  wavData: Uint8Array;
  sampleName: string;
  channels: number;
  sampleRate: number;
  format: 's16';
  bitDepth: 16;
  originSlot: number;
  originNodeId: number;
  originDeviceSerial?: string;
  slotSettings?: Record<string, unknown> | null;
  slotLooped?: boolean;
  slotSettingEdits?: Record<string, unknown>;
  originRecord?: DeviceSoundRecord;
}

export interface WriteBackItem {
  filename: string;
  processedBuffer: AudioBufferLike;
  deviceOrigin: BatchDeviceOrigin;
  editedSlotSettings?: readonly BatchSlotSettingKey[];
  /** The source's own root note, moved by what processing did to its pitch. */
  processedRoot?: number;
}

export function buildWriteBackSample(
  item: WriteBackItem,
  settings: BatchSettings,
  placement: WriteBackPlacement,
  random?: () => number,
): WriteBackSample {
  const buffer = item.processedBuffer;
  // The device takes 16-bit sounds only, whatever depth the batch was set to.
  const pcm = encodePcm16(reduceBitDepth(buffer, settings.bitDepth as ReducedBitDepth, random));
  const rate = statedRate(buffer.sampleRate, settings.octaveUp);
  const channels = buffer.numberOfChannels;
  const origin = item.deviceOrigin;
  let wavData: Uint8Array;
  let slotSettingEdits: Record<string, unknown> | undefined;
  if (placement === 'free_slots') {
    const { metadata, rootNote } = buildBatchTngeMetadata(buffer, settings, item.processedRoot);
    wavData = buildTngeWav(pcm, metadata, channels, rate, 16, rootNote);
  } else {
    wavData = buildDeviceSampleWav(pcm, { sampleRate: rate, channels, bitsPerSample: 16 });
    if (item.editedSlotSettings && item.editedSlotSettings.length > 0) {
      // A single-sample record carries no regions, so it reads as device metadata as it is.
      const parsed = parseTngeMetadataBytes(
        buildBatchTngeMetadata(buffer, settings, item.processedRoot).metadata,
      );
      slotSettingEdits = buildSlotSettingEdits(parsed, item.editedSlotSettings);
    }
  }
  const sample: WriteBackSample = {
    wavData,
    sampleName: `${settings.outputPrefix}${baseName(item.filename)}${settings.outputSuffix}`,
    channels,
    sampleRate: rate,
    format: 's16',
    bitDepth: 16,
    originSlot: origin.slot,
    originNodeId: origin.nodeId,
  };
  if (origin.deviceSerial !== undefined) sample.originDeviceSerial = origin.deviceSerial;
  if (origin.slotSettings !== undefined) sample.slotSettings = origin.slotSettings;
  if (origin.slotLooped !== undefined) sample.slotLooped = origin.slotLooped;
  if (origin.record !== undefined) sample.originRecord = origin.record;
  if (slotSettingEdits) sample.slotSettingEdits = slotSettingEdits;
  return sample;
}
