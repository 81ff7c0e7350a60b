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
import type { DeviceFileEntry, SampleMetadata } from '../../../device';
import { packLog } from '../packErrors';
import { recordPackEvent } from '../packStore';
import type { SamplePack } from '../packTypes';
import { HIGHEST_SLOT } from './packPageText';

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
  const result: PushResult = { uploaded: 0, skipped: 0, firstSlot: null, lastSlot: null };
  for (const [i, sample] of pack.samples.entries()) {
    const slot = options.startSlot + i;
    onProgress(i + 1, total);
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
    await target.uploadRawFile(
      to16Bit(pcm, wav.bitsPerSample),
      stripSlotPrefix(sample.name),
      sounds,
      slot,
      undefined,
      false,
      { name: sample.name, channels, samplerate, format: 's16' },
    );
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

function summaryParts(result: PushResult): { range: string; skipped: string } {
  return {
    range: result.uploaded > 0 ? ` to slots ${result.firstSlot}–${result.lastSlot}` : '',
    skipped: result.skipped > 0 ? ` (${result.skipped} skipped)` : '',
  };
}

export function pushSummaryText(result: PushResult): string {
  const { range, skipped } = summaryParts(result);
  const noun = result.uploaded === 1 ? 'sample' : 'samples';
  return `Pushed ${result.uploaded} ${noun}${range}${skipped}.`;
}

export function pushLogText(result: PushResult): string {
  const { range, skipped } = summaryParts(result);
  return `Pushed ${result.uploaded} samples${range}${skipped}`;
}
