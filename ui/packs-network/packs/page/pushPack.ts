// Pushing a whole pack to consecutive sample slots of the connected device: occupied slots
// are skipped unless overwriting, every sample goes as 16-bit data through the device's
// conditional write, and the summary names the slots written and, for every sample left out,
// which slot and why, with the free slots those samples could take instead.
import {
  convertS24ToS16,
  convertS32ToS16,
  convertU8ToS16,
  extractWavPcm,
  parseWavFile,
  stripSlotPrefix,
} from '../../../audio';
import {
  checkJobValues,
  getModelSpec,
  isRomLockedFactorySound,
  isSlotWriteError,
  resolveDeviceModel,
  sampleSlotsOf,
  type DeviceFileEntry,
  type DeviceOperations,
} from '../../../device';
import { packLog, recordPackEvent, type SamplePack } from '../../../library';
import { errorText } from '../../../core';

const ROOT_NODE = 0;
const SLOT_FILE = /^(\d+)\.pcm$/i;

/** What a push needs of the device connection. */
export interface PushTarget {
  /** Every entry of a folder, all pages read. */
  listFiles(nodeId: number): Promise<DeviceFileEntry[]>;
  writeSound: DeviceOperations['writeSound'];
}

/** Why a sample of the pack was not written. */
export type PushSkipReason =
  /** Its slot holds a sound and overwriting was off. */
  | 'occupied'
  /** Its slot was filled on the device during the push (the sound there was kept). */
  | 'changed'
  /** Its slot holds a read-only factory sound. */
  | 'rom'
  /** The pack runs past the last slot. */
  | 'past-end'
  /** Not a PCM WAV the device can take. */
  | 'not-pcm'
  /** A WAV without audio. */
  | 'no-audio';

export interface PushSkip {
  /** The sample's position in the pack. */
  index: number;
  name: string;
  /** The slot it was meant for (past the last slot for a pack that runs over the end). */
  slot: number;
  reason: PushSkipReason;
  /** For a slot filled on the device: a copy of the sound there is in the recycle bin. */
  binned?: boolean;
}

/** The reasons a free slot would mend: the sample itself is fine, only its slot was not. */
const ROOM_REASONS: ReadonlySet<PushSkipReason> = new Set(['occupied', 'changed', 'past-end']);

export interface PushResult {
  uploaded: number;
  skipped: number;
  /** Of the skipped, the slots that hold the device's read-only factory sounds. */
  romSkipped: number;
  /** The first slot of the device's user area, when the model keeps factory slots. */
  userSlotStart: number | null;
  /** The device's highest sound slot. */
  slotCeiling: number;
  /** What was mended on the way without loss (a name cut to the device's length). */
  mended: string[];
  firstSlot: number | null;
  lastSlot: number | null;
  /** Every sample left out, in pack order, with its slot and why. */
  skips: PushSkip[];
  /**
   * Free slots, in order, for the samples left out only for want of their slot (as many as
   * there are such samples, fewer when the device has no more).
   */
  freeSlots: number[];
}

/** The slots a start slot may be on the device's model ("1–999"). */
export function startSlotRange(deviceModel: string | null | undefined): string {
  const { first, last } = sampleSlotsOf(resolveDeviceModel(deviceModel));
  return `${first}–${last}`;
}

/** The refusal of a start slot the model does not have. */
export function startSlotError(deviceModel: string | null | undefined): string {
  const { first, last } = sampleSlotsOf(resolveDeviceModel(deviceModel));
  return `Start slot must be between ${first} and ${last}`;
}

/** The start slot typed, or null when it is not a whole number among the model's slots. */
export function parseStartSlot(text: string, deviceModel?: string | null): number | null {
  if (!/^\d+$/.test(text.trim())) return null;
  const slot = Number.parseInt(text.trim(), 10);
  const { first, last } = sampleSlotsOf(resolveDeviceModel(deviceModel));
  return slot >= first && slot <= last ? slot : null;
}

function to16Bit(pcm: Uint8Array, bits: number): Uint8Array {
  if (bits === 8) return convertU8ToS16(pcm);
  if (bits === 24) return convertS24ToS16(pcm);
  if (bits === 32) return convertS32ToS16(pcm);
  return pcm;
}

async function occupiedSlots(
  target: PushTarget,
): Promise<{ sounds: number; used: Map<number, number> }> {
  const root = await target.listFiles(ROOT_NODE);
  const folder = root.find((e) => e.isDirectory && e.name.toLowerCase() === 'sounds');
  if (!folder) throw new Error('Could not find sounds folder on device');
  // slot -> listed size
  const used = new Map<number, number>();
  for (const entry of await target.listFiles(folder.nodeId)) {
    const match = entry.isDirectory ? null : SLOT_FILE.exec(entry.name);
    if (match) used.set(Number.parseInt(match[1], 10), entry.size);
  }
  return { sounds: folder.nodeId, used };
}

/** The first free, writable slots from the device's user area on, `count` at most. */
function freeSlots(
  count: number,
  taken: ReadonlySet<number>,
  deviceModel: string,
  from: number,
): number[] {
  const free: number[] = [];
  const last = sampleSlotsOf(resolveDeviceModel(deviceModel)).last;
  for (let slot = from; slot <= last && free.length < count; slot++)
    if (!taken.has(slot) && !isRomLockedFactorySound(deviceModel, slot)) free.push(slot);
  return free;
}

export interface PushOptions {
  startSlot: number;
  overwrite: boolean;
  deviceModel: string;
  /**
   * Push only these samples of the pack (by position), each into its slot: the samples an
   * earlier push left out, sent to the free slots it offered.
   */
  targets?: ReadonlyArray<{ index: number; slot: number }>;
}

/**
 * What the connected model takes, checked for every sample the push would write before the
 * first: a sample the device would refuse (too long, a rate or channel count it lacks) refuses
 * the push with nothing written; a name it cannot keep whole is cut and said. Gives the names
 * to write, by the sample's place in the pack.
 */
function checkPushValues(
  pack: SamplePack,
  plan: ReadonlyArray<{ index: number; slot: number }>,
  options: PushOptions,
  used: ReadonlyMap<number, number>,
): { names: Map<number, string>; mended: string[] } {
  const ceiling = sampleSlotsOf(resolveDeviceModel(options.deviceModel)).last;
  const entries = plan.flatMap(({ index, slot }) => {
    const sample = pack.samples[index];
    if (isRomLockedFactorySound(options.deviceModel, slot) || slot > ceiling) return [];
    if (used.has(slot) && !options.overwrite) return [];
    const wav = parseWavFile(sample.audioData);
    const pcm = wav && extractWavPcm(sample.audioData, wav);
    if (!wav || !pcm || pcm.length === 0) return [];
    const channels = wav.channels || sample.channels || 1;
    const samplerate = wav.sampleRate || sample.sampleRate || 44_100;
    const frameBytes = channels * Math.max(1, Math.ceil(wav.bitsPerSample / 8));
    return [
      {
        index,
        entry: {
          label: `the sample "${sample.name}"`,
          record: { name: sample.name, channels, samplerate, format: 's16' },
          durationSec: pcm.length / frameBytes / samplerate,
        },
      },
    ];
  });
  const check = checkJobValues(
    options.deviceModel,
    entries.map((e) => e.entry),
  );
  if (!check.ok) throw new Error(check.text);
  const names = new Map<number, string>();
  entries.forEach(({ index }, i) => {
    const name = check.records[i]?.name;
    if (typeof name === 'string') names.set(index, name);
  });
  return { names, mended: check.mended };
}

/** Uploads the pack's samples one after another; the first failing call ends the push. */
export async function pushPackToDevice(
  pack: SamplePack,
  options: PushOptions,
  target: PushTarget,
  onProgress: (current: number, total: number) => void,
): Promise<PushResult> {
  const plan =
    options.targets ?? pack.samples.map((_, index) => ({ index, slot: options.startSlot + index }));
  const total = plan.length;
  onProgress(0, total);
  const { sounds, used } = await occupiedSlots(target);
  const model = resolveDeviceModel(options.deviceModel);
  const userSlotStart =
    model && getModelSpec(model).romLockedFactory ? getModelSpec(model).userSampleSlotStart : null;
  const result: PushResult = {
    uploaded: 0,
    skipped: 0,
    romSkipped: 0,
    userSlotStart,
    slotCeiling: sampleSlotsOf(model).last,
    mended: [],
    firstSlot: null,
    lastSlot: null,
    skips: [],
    freeSlots: [],
  };
  const taken = new Set(used.keys());
  const values = checkPushValues(pack, plan, options, used);
  result.mended = values.mended;
  for (const [i, { index, slot }] of plan.entries()) {
    const sample = pack.samples[index];
    onProgress(i + 1, total);
    const skip = (reason: PushSkipReason, binned?: boolean) => {
      result.skipped++;
      if (reason === 'rom') result.romSkipped++;
      result.skips.push({
        index,
        name: sample.name,
        slot,
        reason,
        ...(binned === undefined ? {} : { binned }),
      });
    };
    // factory ROM slots cannot be written, overwrite or not
    if (isRomLockedFactorySound(options.deviceModel, slot)) {
      skip('rom');
      continue;
    }
    if (slot > result.slotCeiling) {
      skip('past-end');
      continue;
    }
    const listed = used.get(slot);
    if (listed !== undefined && !options.overwrite) {
      skip('occupied');
      continue;
    }
    const wav = parseWavFile(sample.audioData);
    if (!wav) {
      packLog('error', `Push skipped slot ${slot}: invalid WAV`);
      skip('not-pcm');
      continue;
    }
    const pcm = extractWavPcm(sample.audioData, wav);
    if (!pcm || pcm.length === 0) {
      skip('no-audio');
      continue;
    }
    const channels = wav.channels || sample.channels || 1;
    const samplerate = wav.sampleRate || sample.sampleRate || 44_100;
    try {
      // over the sound the push listed there (overwriting), else into a slot it saw empty; a
      // sound written over goes to the recycle bin first
      const write = (seen: { crc: null; size: number } | null) =>
        target.writeSound({
          slot,
          seen,
          bytes: to16Bit(pcm, wav.bitsPerSample),
          name: stripSlotPrefix(values.names.get(index) ?? sample.name),
          metadata: {
            name: values.names.get(index) ?? sample.name,
            channels,
            samplerate,
            format: 's16',
          },
          folder: sounds,
          ifChanged: 'ask',
        });
      let written = await write(listed === undefined ? null : { crc: null, size: listed });
      // emptied on the device since the listing: free, and the sample goes there
      if (written.status === 'changed' && written.current === null) written = await write(null);
      if (written.status === 'changed') {
        taken.add(slot);
        skip('changed', written.kept);
        continue;
      }
    } catch (error) {
      throw new Error(partialPushText(error, result, slot, plan[plan.length - 1].slot));
    }
    taken.add(slot);
    result.uploaded++;
    result.firstSlot ??= slot;
    result.lastSlot = slot;
  }
  const wanting = result.skips.filter((s) => ROOM_REASONS.has(s.reason)).length;
  result.freeSlots = freeSlots(wanting, taken, options.deviceModel, userSlotStart ?? 1);
  recordPackEvent('sample_pack_pushed', {
    packId: pack.id,
    deviceModel: options.deviceModel,
    sampleCount: result.uploaded,
  });
  return result;
}

/** The samples a push left out only for want of their slot, each with the free slot offered. */
export function freeSlotTargets(result: PushResult): Array<{ index: number; slot: number }> {
  const wanting = result.skips.filter((s) => ROOM_REASONS.has(s.reason));
  return wanting
    .slice(0, result.freeSlots.length)
    .map((s, i) => ({ index: s.index, slot: result.freeSlots[i] }));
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
  const end = Math.min(lastSlot, result.slotCeiling);
  // what the failed write left in its slot, read back where the device still answered
  const outcome = isSlotWriteError(error) ? error.outcome : 'unchanged';
  const reached = outcome === 'unknown' || outcome === 'written';
  const before =
    result.uploaded > 0 && result.firstSlot !== null && result.lastSlot !== null
      ? `${result.uploaded} ${result.uploaded === 1 ? 'sample was' : 'samples were'} written to ${slotRange(result.firstSlot, result.lastSlot)} before it and ${result.uploaded === 1 ? 'stays' : 'stay'} on the device.`
      : reached
        ? 'Nothing else was written to the device.'
        : 'Nothing was written to the device.';
  const first =
    outcome === 'unknown'
      ? `Whether slot ${failedSlot} holds its sample is not known: the device stopped answering during its write (${reason.replace(/\.$/, '')}).`
      : outcome === 'written'
        ? `Slot ${failedSlot} holds its sample, but the push stopped there: ${reason}`
        : `Slot ${failedSlot} could not be written: ${reason}`;
  const rest = reached ? failedSlot + 1 : failedSlot;
  return [
    first,
    before,
    rest <= end ? `Not pushed: the samples for ${slotRange(rest, end)}.` : '',
    outcome === 'unknown'
      ? `Once the device is back, look at slot ${failedSlot}, then push again from slot ${failedSlot}.`
      : `Fix the cause, then push again from slot ${rest <= end ? rest : failedSlot}.`,
  ]
    .filter(Boolean)
    .join('  ');
}

function summaryParts(result: PushResult): { range: string; skipped: string } {
  return {
    range:
      result.uploaded > 0 && result.firstSlot !== null && result.lastSlot !== null
        ? ` to ${slotRange(result.firstSlot, result.lastSlot)}`
        : '',
    skipped: result.skipped > 0 ? ` (${result.skipped} skipped)` : '',
  };
}

export function pushSummaryText(result: PushResult): string {
  const { range, skipped } = summaryParts(result);
  const noun = result.uploaded === 1 ? 'sample' : 'samples';
  return `Pushed ${result.uploaded} ${noun}${range}${skipped}.${romNote(result)}${mendedNote(result)}`;
}

/** What was mended on the way without loss, said once. */
function mendedNote(result: PushResult): string {
  return result.mended.length > 0 ? `  Mended on the way: ${result.mended.join('; ')}.` : '';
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

/** Slots as a sentence names them: "slot 4", "slots 1–3", "slots 1–3 and 7". */
export function slotsText(slots: readonly number[]): string {
  const sorted = [...slots].sort((a, b) => a - b);
  const runs: string[] = [];
  for (let i = 0; i < sorted.length;) {
    let j = i;
    while (j + 1 < sorted.length && sorted[j + 1] === sorted[j] + 1) j++;
    runs.push(j > i ? `${sorted[i]}–${sorted[j]}` : `${sorted[i]}`);
    i = j + 1;
  }
  const list = runs.length > 1 ? `${runs.slice(0, -1).join(', ')} and ${runs.at(-1)}` : runs[0];
  return `${sorted.length === 1 ? 'slot' : 'slots'} ${list}`;
}

const capital = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);
const quoted = (names: readonly string[]) => names.map((n) => `"${n}"`).join(', ');

/** Why each left-out sample was left out, grouped by reason. */
function skipReasonsText(result: PushResult): string {
  const of = (reason: PushSkipReason) => result.skips.filter((s) => s.reason === reason);
  const parts: string[] = [];
  const occupied = of('occupied');
  if (occupied.length > 0) {
    const one = occupied.length === 1;
    parts.push(
      `${capital(slotsText(occupied.map((s) => s.slot)))} ${one ? 'holds another sound' : 'hold other sounds'} and "Overwrite occupied slots" is off, so ${one ? 'its sample was' : 'their samples were'} not written.`,
    );
  }
  const changed = of('changed');
  if (changed.length > 0) {
    const one = changed.length === 1;
    const binned = changed.filter((s) => s.binned);
    const copies =
      binned.length === changed.length
        ? ` (${one ? 'a copy is' : 'copies are'} in the recycle bin)`
        : binned.length > 0
          ? ` (copies of ${slotsText(binned.map((s) => s.slot))} are in the recycle bin)`
          : '';
    parts.push(
      `${capital(slotsText(changed.map((s) => s.slot)))} ${one ? 'was' : 'were'} filled on the device during the push; ${one ? 'the sound there was' : 'the sounds there were'} kept${copies}.`,
    );
  }
  const pastEnd = of('past-end').length;
  if (pastEnd > 0)
    parts.push(
      `${pastEnd} ${pastEnd === 1 ? 'sample' : 'samples'} had no slot: the pack runs past slot ${result.slotCeiling}.`,
    );
  const notPcm = of('not-pcm').map((s) => s.name);
  if (notPcm.length > 0)
    parts.push(
      `${quoted(notPcm)} ${notPcm.length === 1 ? 'is not a PCM WAV file' : 'are not PCM WAV files'} the device can take.`,
    );
  const silent = of('no-audio').map((s) => s.name);
  if (silent.length > 0)
    parts.push(`${quoted(silent)} ${silent.length === 1 ? 'has' : 'have'} no audio.`);
  return parts.join('  ');
}

/** What the page says when a push ends, and the free slots it offers the samples left out. */
export interface PushOutcome {
  color: 'green' | 'yellow' | 'red';
  title: string;
  message: string;
  offer: {
    targets: Array<{ index: number; slot: number }>;
    text: string;
    label: string;
  } | null;
}

/**
 * A push that wrote every sample is "Pack pushed"; one that wrote fewer is not a success: it
 * names what was left out and why, and offers free slots to the samples that only lacked one.
 */
export function pushOutcome(result: PushResult): PushOutcome {
  const summary = pushSummaryText(result);
  if (result.skipped === 0)
    return { color: 'green', title: 'Pack pushed', message: summary, offer: null };
  const wanting = result.skips.filter((s) => ROOM_REASONS.has(s.reason)).length;
  const targets = freeSlotTargets(result);
  const reasons = skipReasonsText(result);
  let message = reasons ? `${summary}  ${reasons}` : summary;
  let offer: PushOutcome['offer'] = null;
  if (targets.length > 0) {
    const free = slotsText(targets.map((t) => t.slot));
    const k = targets.length;
    const short = wanting - k;
    offer = {
      targets,
      text: `${capital(free)} ${k === 1 ? 'is' : 'are'} free: push the ${k === 1 ? 'sample' : `${k} samples`} left out there.${short > 0 ? ` The device has no free slot for the other ${short}.` : ''}`,
      label: `Push to ${free}`,
    };
  } else if (wanting > 0) message += '  The device has no free slot left for them.';
  return {
    color: result.uploaded > 0 ? 'yellow' : 'red',
    title: result.uploaded > 0 ? 'Pack partly pushed' : 'Nothing pushed',
    message,
    offer,
  };
}
