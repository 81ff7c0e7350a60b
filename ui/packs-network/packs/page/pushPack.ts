// Pushing a whole pack to consecutive sample slots of the connected device: occupied slots
// are skipped unless overwriting, every sample goes as 16-bit data, and the summary names
// the slots written and how many were skipped.
import {
  convertS24ToS16,
  convertS32ToS16,
  convertU8ToS16,
  extractWavPcm,
  parseWavFile,
  stripSlotPrefix,
} from '../../../audio';
import {
  getModelSpec,
  isRomLockedFactorySound,
  resolveDeviceModel,
  type DeviceFileEntry,
  type SampleMetadata,
} from '../../../device';
import { packLog, recordPackEvent, type SamplePack } from '../../../library';
import { HIGHEST_SLOT } from './packPageText';
import { errorText } from '../../../core';

const ROOT_NODE = 0;
const SLOT_FILE = /^(\d+)\.pcm$/i;

/** What a push needs of the device connection. */
export interface PushTarget {
  /** Every entry of a folder, all pages read. */
  listFiles(nodeId: number): Promise<DeviceFileEntry[]>;
  uploadRawFile(
    bytes: Uint8Array,
    name: string,
    parentNodeId: number,
    fileId?: number,
    onProgress?: undefined,
    isProject?: boolean,
    metadata?: SampleMetadata | null,
  ): Promise<number>;
}

export interface PushResult {
  uploaded: number;
  skipped: number;
  /** Of the skipped, the slots that hold the device's read-only factory sounds. */
  romSkipped: number;
  /** The first slot of the device's user area, when the model keeps factory slots. */
  userSlotStart: number | null;
  firstSlot: number | null;
  lastSlot: number | null;
}

export const START_SLOT_ERROR = 'Start slot must be between 1 and 999';

/** The start slot typed, or null when it is not a whole number from 1 to 999. */
export function parseStartSlot(text: string): number | null {
  if (!/^\d+$/.test(text.trim())) return null;
  const slot = Number.parseInt(text.trim(), 10);
  return slot >= 1 && slot <= HIGHEST_SLOT ? slot : null;
}

function to16Bit(pcm: Uint8Array, bits: number): Uint8Array {
  if (bits === 8) return convertU8ToS16(pcm);
  if (bits === 24) return convertS24ToS16(pcm);
  if (bits === 32) return convertS32ToS16(pcm);
  return pcm;
}

async function occupiedSlots(target: PushTarget): Promise<{ sounds: number; used: Set<number> }> {
  const root = await target.listFiles(ROOT_NODE);
  const folder = root.find((e) => e.isDirectory && e.name.toLowerCase() === 'sounds');
  if (!folder) throw new Error('Could not find sounds folder on device');
  const used = new Set<number>();
  for (const entry of await target.listFiles(folder.nodeId)) {
    const match = entry.isDirectory ? null : SLOT_FILE.exec(entry.name);
    if (match) used.add(Number.parseInt(match[1], 10));
  }
  return { sounds: folder.nodeId, used };
}

/** Uploads the pack's samples one after another; the first failing call ends the push. */
export async function pushPackToDevice(
  pack: SamplePack,
  options: { startSlot: number; overwrite: boolean; deviceModel: string },
  target: PushTarget,
  onProgress: (current: number, total: number) => void,
): Promise<PushResult> {
  const total = pack.samples.length;
  onProgress(0, total);
  const { sounds, used } = await occupiedSlots(target);
  const model = resolveDeviceModel(options.deviceModel);
  const result: PushResult = {
    uploaded: 0,
    skipped: 0,
    romSkipped: 0,
    userSlotStart:
      model && getModelSpec(model).romLockedFactory
        ? getModelSpec(model).userSampleSlotStart
        : null,
    firstSlot: null,
    lastSlot: null,
  };
  for (const [i, sample] of pack.samples.entries()) {
    const slot = options.startSlot + i;
    onProgress(i + 1, total);
    // factory ROM slots cannot be written, overwrite or not
    if (isRomLockedFactorySound(options.deviceModel, slot)) {
      result.skipped++;
      result.romSkipped++;
      continue;
    }
    if (slot > HIGHEST_SLOT || (used.has(slot) && !options.overwrite)) {
      result.skipped++;
      continue;
    }
    const wav = parseWavFile(sample.audioData);
    if (!wav) {
      packLog('error', `Push skipped slot ${slot}: invalid WAV`);
      result.skipped++;
      continue;
    }
    const pcm = extractWavPcm(sample.audioData, wav);
    if (!pcm || pcm.length === 0) {
      result.skipped++;
      continue;
    }
    const channels = wav.channels || sample.channels || 1;
    const samplerate = wav.sampleRate || sample.sampleRate || 44_100;
    try {
      await target.uploadRawFile(
        to16Bit(pcm, wav.bitsPerSample),
        stripSlotPrefix(sample.name),
        sounds,
        slot,
        undefined,
        false,
        { name: sample.name, channels, samplerate, format: 's16' },
      );
    } catch (error) {
      throw new Error(partialPushText(error, result, slot, options.startSlot + total - 1));
    }
    result.uploaded++;
    result.firstSlot ??= slot;
    result.lastSlot = slot;
  }
  recordPackEvent('sample_pack_pushed', {
    packId: pack.id,
    deviceModel: options.deviceModel,
    sampleCount: result.uploaded,
  });
  return result;
}

const slotRange = (first: number, last: number) =>
  first === last ? `slot ${first}` : `slots ${first}–${last}`;

/**
 * A push that stopped at a refused upload: why, what stays written on the device, which
 * slots the rest were meant for, and where to start again.
 */
export function partialPushText(
  error: unknown,
  result: PushResult,
  failedSlot: number,
  lastSlot: number,
): string {
  const reason = errorText(error, 'Push failed');
  const end = Math.min(lastSlot, HIGHEST_SLOT);
  return [
    `Slot ${failedSlot} could not be written: ${reason}`,
    result.uploaded > 0 && result.firstSlot !== null && result.lastSlot !== null
      ? `${result.uploaded} ${result.uploaded === 1 ? 'sample was' : 'samples were'} written to ${slotRange(result.firstSlot, result.lastSlot)} before it and ${result.uploaded === 1 ? 'stays' : 'stay'} on the device.`
      : 'Nothing was written to the device.',
    `Not pushed: the samples for ${slotRange(failedSlot, end)}.`,
    `Fix the cause, then push again from slot ${failedSlot}.`,
  ].join('  ');
}

function summaryParts(result: PushResult): { range: string; skipped: string } {
  return {
    range: result.uploaded > 0 ? ` to slots ${result.firstSlot}–${result.lastSlot}` : '',
    skipped: result.skipped > 0 ? ` (${result.skipped} skipped)` : '',
  };
}

export function pushSummaryText(result: PushResult): string {
  const { range, skipped } = summaryParts(result);
  const noun = result.uploaded === 1 ? 'sample' : 'samples';
  return `Pushed ${result.uploaded} ${noun}${range}${skipped}.${romNote(result)}`;
}

/** Why factory slots were passed over, and where the writable ones start. */
function romNote(result: PushResult): string {
  if (result.romSkipped === 0) return '';
  const k = result.romSkipped;
  const start = result.userSlotStart
    ? `  Start at slot ${result.userSlotStart} or later to use the user slots.`
    : '';
  return `  ${k} ${k === 1 ? 'slot holds' : 'slots hold'} factory ROM sounds on this device and cannot be written, so ${k === 1 ? 'its sample was' : 'their samples were'} not pushed.${start}`;
}

export function pushLogText(result: PushResult): string {
  const { range, skipped } = summaryParts(result);
  return `Pushed ${result.uploaded} samples${range}${skipped}`;
}
