// Placing handed-over samples into slots: the PCM payload of their WAV, the device name and
// metadata, and the slots a batch takes from its start slot.
import { readTngeMetadataNormalised, stripSlotPrefix, walkRiffChunks } from '../../audio';
import { mergeUploadMetadata, type NumberRange, type SampleMetadata } from '../../device';

/** The payload of the WAV's "data" chunk; throws when there is none. */
export function extractPcm(wav: Uint8Array): Uint8Array {
  for (const chunk of walkRiffChunks(wav, 12)) {
    if (chunk.id === 'data')
      return wav.slice(chunk.dataOffset, Math.min(wav.length, chunk.dataOffset + chunk.size));
  }
  throw new Error('Could not extract PCM data from WAV file');
}

export const DEVICE_NAME_LIMIT = 16;

/** The device name: a leading slot number stripped, cut to 16 characters. */
export function deviceSampleName(sampleName: string): { name: string; shortened: boolean } {
  const stripped = stripSlotPrefix(sampleName);
  return {
    name: stripped.slice(0, DEVICE_NAME_LIMIT),
    shortened: stripped.length > DEVICE_NAME_LIMIT,
  };
}

/** The metadata written with a placed sample: its TNGE record under the upload's own fields. */
export async function placedMetadata(sample: {
  wavData: Uint8Array;
  sampleName: string;
  channels: number;
  sampleRate: number;
  format: string;
}): Promise<SampleMetadata> {
  let tnge: SampleMetadata | null = null;
  try {
    tnge = (await readTngeMetadataNormalised(sample.wavData)) as SampleMetadata | null;
  } catch {
    tnge = null;
  }
  return mergeUploadMetadata(tnge, {
    name: deviceSampleName(sample.sampleName).name,
    channels: sample.channels,
    samplerate: sample.sampleRate,
    format: sample.format,
  });
}

/**
 * Slots for a batch of `count` from `start`: protected slots are passed over; placement
 * stops at the last slot, and the samples that find no slot are counted as left over.
 */
export function batchSlots(
  start: number,
  count: number,
  isProtected: (slot: number) => boolean,
  /** The slots the connected model has. */
  range: NumberRange,
): { slots: number[]; skipped: number[]; leftOver: number } {
  const slots: number[] = [];
  const skipped: number[] = [];
  for (let slot = start; slots.length < count && slot <= range.last; slot++) {
    if (isProtected(slot)) skipped.push(slot);
    else slots.push(slot);
  }
  return { slots, skipped, leftOver: count - slots.length };
}
