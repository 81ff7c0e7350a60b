// Writing a rendered sample straight into the device slot it came from, through the device's
// conditional write: the PCM of its data chunk and its TNGE metadata with the device's name and
// format fields, on the condition that the slot still holds the sound the editor opened. The
// sound it replaces goes to the recycle bin; a slot that holds another sound since is left alone
// and answered as changed, for the editor to ask. Loop points in that metadata do not reach the
// device (it computes its own), and the result says so. What the sample holds is checked against
// what the connected model takes before anything is written: a value it would refuse refuses
// the send, naming it; what can be mended without loss is mended and said.
import { readTngeMetadata, stripSlotPrefix, walkRiffChunks } from '../../audio';
import {
  type DeviceOperations,
  type SampleMetadata,
  type SlotRecord,
  checkJobValues,
  hasLoopPoints,
  loopPointsLostNote,
  mergeUploadMetadata,
  noDeviceError,
  slotRecordOf,
} from '../../device';
import type { PendingUpload } from './pendingUpload';

export interface SlotUploadDevice {
  /** Serial of the connected real device; none without one (the simulated device counts as none). */
  serial: string | null;
  /** The connected device's product text, whose model's values the sample is checked against. */
  model: string | null;
  writeSound: DeviceOperations['writeSound'];
}

export type SlotUploadSample = Pick<
  PendingUpload,
  'wavData' | 'sampleName' | 'channels' | 'sampleRate' | 'format'
>;

export type SlotUploadResult =
  | {
      status: 'written';
      nodeId: number;
      /** The sample carried loop points, which the device does not take from a write. */
      loopPointsLost: boolean;
      /** The sound it replaced went to the recycle bin. */
      kept: boolean;
      /** The slot's sound now, as the device describes it: the next send states it. */
      record: SlotRecord;
      /** What was mended for the device on the way, each a clause. */
      mended: string[];
    }
  | {
      /** The slot holds another sound than the editor opened: nothing was written. */
      status: 'changed';
      /** What the slot holds now (null: it is empty); a send the user agrees to states it. */
      current: SlotRecord | null;
      currentName: string | null;
      /** A copy of what it holds now went to the recycle bin. */
      kept: boolean;
    };

/** The notice of a sample written into a slot. */
export function slotUploadDoneText(
  name: string,
  slot: number,
  result: Extract<SlotUploadResult, { status: 'written' }>,
): string {
  const kept = result.kept ? ' The sound it replaced is in the recycle bin.' : '';
  const mended =
    result.mended.length > 0 ? ` Mended for the device: ${result.mended.join('; ')}.` : '';
  return `"${name}" uploaded to slot ${slot}.${kept}${mended}${loopPointsLostNote(result.loopPointsLost ? 1 : 0)}`;
}

/**
 * The question of a send whose slot holds another sound than the editor opened: what the slot
 * holds, that nothing was written, where its sound is kept, and what each answer does.
 */
export function slotChangedQuestion(
  slot: number,
  changed: Extract<SlotUploadResult, { status: 'changed' }>,
): string {
  if (!changed.current)
    return `Slot ${slot} is empty now: the sound you opened is no longer on the device, so your edit was not sent. Send it to slot ${slot} anyway, or cancel to leave the slot empty.`;
  const name = changed.currentName ? ` ("${changed.currentName}")` : '';
  const kept = changed.kept ? ' A copy of that sound is in the recycle bin.' : '';
  return `Slot ${slot} holds another sound since you opened it${name}, so your edit was not sent.${kept} Replace it with your edit, or cancel to keep it on the device.`;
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

export async function uploadToSlot(
  device: SlotUploadDevice,
  sample: SlotUploadSample,
  slot: number,
  options: {
    /** The sound the editor opened from the slot (none known: the slot is taken to hold another). */
    seen: SlotRecord | null | undefined;
    onProgress?: (percent: number) => void;
  },
): Promise<SlotUploadResult> {
  const serial = device.serial;
  if (!serial) throw noDeviceError();
  const pcm = wavDataChunk(sample.wavData);
  if (!pcm) throw new Error('Could not extract PCM data from WAV file');
  let tnge: SampleMetadata | null = null;
  try {
    tnge = (await readTngeMetadata(sample.wavData)) as SampleMetadata | null;
  } catch {
    tnge = null;
  }
  const merged = mergeUploadMetadata(tnge, {
    name: deviceSampleName(sample.sampleName),
    channels: sample.channels,
    samplerate: sample.sampleRate,
    format: sample.format,
  });
  // what the connected model takes, before the first write
  const check = checkJobValues(device.model, [
    { label: `"${sample.sampleName}"`, record: merged, bytes: pcm.length, slot },
  ]);
  if (!check.ok) throw new Error(check.text);
  const metadata = check.records[0] as SampleMetadata;
  // read before the upload: the connection takes the keys the device computes out of the record
  const loopPointsLost = hasLoopPoints(metadata);
  const result = await device.writeSound({
    slot,
    // an origin without its record (an older session) is not taken as the slot's sound
    seen: options.seen === undefined ? { crc: null, size: null } : options.seen,
    bytes: pcm,
    name: metadata.name as string,
    metadata,
    since: 'since you opened it',
    ifChanged: 'ask',
    onProgress: (sent, total) =>
      options.onProgress?.(Math.floor((sent / Math.max(1, total)) * 100)),
  });
  if (result.status === 'changed') {
    const name = result.currentMetadata?.name;
    return {
      status: 'changed',
      current: result.current,
      currentName: typeof name === 'string' && name ? name : null,
      kept: result.kept,
    };
  }
  if (result.status !== 'written') throw new Error(`Slot ${slot} was not written.`);
  return {
    status: 'written',
    nodeId: result.nodeId,
    loopPointsLost,
    kept: result.kept,
    record: slotRecordOf(result.metadata, result.size),
    mended: check.mended,
  };
}
