// Where each processed sample of a write-back goes, which are left out and why, and the
// messages that tell the user about both.
import { sessionLog } from '../../core';
import {
  isPartialMetadata,
  sameSound,
  type NumberRange,
  type SampleMetadata,
  type SlotRecord,
} from '../../device';
import type { Notice } from './workStatus';
import { isLoopOrMultiRegion } from './optimise';
import type { WriteBackPlacement } from './slotSettings';
import type { WriteBackSample } from '../pending/PendingUploadProvider';

export interface WriteBackTarget {
  sample: WriteBackSample;
  slot: number;
  /** The node id the origin slot had when the sample was loaded ("overwrite"). */
  nodeId?: number;
  /** The slot's own settings the written sound keeps ("overwrite"). */
  slotSettings?: SampleMetadata;
  /** What the write states the slot holds: the origin's sound ("overwrite"), else empty. */
  seen?: SlotRecord | null;
}

export interface WriteBackSkips {
  noOrigin: number;
  rom: number;
  changed: number;
  /** The slots that hold another sound than the batch read from them. */
  changedSlots: number[];
  looped: number;
  /** Origin slots whose settings could not be read. */
  unreadable: number[];
  /** Samples that found no free slot before the last one. */
  noRoom: number;
}

export const noSkips = (): WriteBackSkips => ({
  noOrigin: 0,
  rom: 0,
  changed: 0,
  changedSlots: [],
  looped: 0,
  unreadable: [],
  noRoom: 0,
});

export interface SlotLookup {
  /** Node id of the sound now in the slot, or undefined for an empty slot. */
  nodeIdAt(slot: number): number | undefined;
  isRom(slot: number): boolean;
  /** The slots the connected model has. */
  range: NumberRange;
}

const usable = (metadata: SampleMetadata | null | undefined): metadata is SampleMetadata =>
  !!metadata && Object.keys(metadata).length > 0 && !isPartialMetadata(metadata);

/** What a slot holds now, as the device describes it: its record, or null when it is empty. */
export type SlotReader = (
  nodeId: number,
) => Promise<{ metadata: SampleMetadata; record: SlotRecord } | null>;

/**
 * Targets over the samples' origin slots, each checked against the device first: a slot that
 * holds another sound than the batch read from it (a take recorded since, of any size, or the
 * slot emptied), a ROM slot, a looped sound (its loop points cannot be carried) and a slot whose
 * settings are unknown are left alone, before anything is written.
 */
export async function planOverwriteTargets(
  samples: readonly WriteBackSample[],
  slots: SlotLookup,
  readSlot: SlotReader,
): Promise<{ targets: WriteBackTarget[]; skips: WriteBackSkips }> {
  const targets: WriteBackTarget[] = [];
  const skips = noSkips();
  const changed = (slot: number) => {
    skips.changed++;
    skips.changedSlots.push(slot);
  };
  for (const sample of samples) {
    const { originSlot: slot, originNodeId: nodeId } = sample;
    if (slot == null || nodeId == null) {
      skips.noOrigin++;
      continue;
    }
    if (slots.isRom(slot)) {
      skips.rom++;
      continue;
    }
    // a batch of an older session knows the node id only: the row must still show it
    if (!sample.originRecord && slots.nodeIdAt(slot) !== nodeId) {
      changed(slot);
      continue;
    }
    let now: Awaited<ReturnType<SlotReader>> | undefined;
    try {
      now = await readSlot(nodeId);
    } catch (error) {
      sessionLog('warn', `[FileManager] Write-back could not read slot ${slot}: ${String(error)}`);
    }
    if (
      now === null ||
      (now && sample.originRecord && !sameSound(sample.originRecord, now.record))
    ) {
      changed(slot);
      continue;
    }
    let settings: SampleMetadata | null = null;
    let looped = false;
    if (sample.slotSettings) {
      settings = sample.slotSettings;
      looped = sample.slotLooped === true;
    } else if (now && usable(now.metadata)) {
      settings = now.metadata;
      looped = isLoopOrMultiRegion(now.metadata);
    }
    if (!now || !settings) skips.unreadable.push(slot);
    else if (looped) skips.looped++;
    else targets.push({ sample, slot, nodeId, slotSettings: settings, seen: now.record });
  }
  return { targets, skips };
}

/** Each sample takes the next empty, writable slot from the first on; none past the last slot. */
export function planFreeSlotTargets(
  samples: readonly WriteBackSample[],
  slots: SlotLookup,
): { targets: WriteBackTarget[]; skips: WriteBackSkips } {
  const targets: WriteBackTarget[] = [];
  const skips = noSkips();
  const { first, last } = slots.range;
  let slot = first;
  for (const sample of samples) {
    while (slot <= last && (slots.nodeIdAt(slot) !== undefined || slots.isRom(slot))) slot++;
    if (slot > last) {
      skips.noRoom++;
      continue;
    }
    targets.push({ sample, slot });
    slot++;
  }
  return { targets, skips };
}

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

/** "slot 12" or "slots 12, 15", in slot order. */
const slotList = (slots: readonly number[]) =>
  `${plural(slots.length, 'slot', 'slots')} ${[...slots].sort((a, b) => a - b).join(', ')}`;

/** The messages about left-out samples; `nothingWritten` when no target is left. */
export function writeBackSkipNotices(
  placement: WriteBackPlacement,
  skips: WriteBackSkips,
  total: number,
  targetCount: number,
): Notice[] {
  const notices: Notice[] = [];
  const unreadable = skips.unreadable.length;
  if (unreadable > 0)
    notices.push({
      color: 'red',
      title: "Couldn't Read Slot Settings",
      message: `I couldn't read the settings of ${plural(unreadable, 'slot', 'slots')} ${skips.unreadable.join(', ')}, so ${plural(unreadable, 'it was', 'they were')} not overwritten. Try the write-back again.`,
      autoClose: 8000,
    });
  if (targetCount === 0) {
    if (unreadable === total && total > 0) return notices;
    let message: string;
    if (placement === 'free_slots') message = 'No free slots are available on the device.';
    else if (skips.rom === total)
      message = 'Every selected sample lives in a read-only ROM slot and cannot be overwritten.';
    else if (skips.looped === total)
      message =
        'Every selected sample is looped or multi-region — overwriting would lose its loop settings. Use New free slots instead.';
    else if (skips.changed > 0)
      message = `Every target slot changed since the samples were loaded (${slotList(skips.changedSlots)}). Reload them from the device and try again.`;
    else message = 'The selected samples had no origin slot to overwrite.';
    notices.push({ color: 'red', title: 'Nothing written', message, autoClose: 5000 });
    return notices;
  }
  const { changed, looped, rom } = skips;
  if (changed > 0)
    notices.push({
      color: 'yellow',
      title: 'Some slots changed',
      message: `${changed} ${plural(changed, 'sample', 'samples')} skipped — ${slotList(skips.changedSlots)} changed since loading. Reload from the device to write ${plural(changed, 'it', 'them')} back.`,
      autoClose: 6000,
    });
  if (looped > 0 && looped < total)
    notices.push({
      color: 'yellow',
      title: 'Looped samples skipped',
      message: `${looped} looped or multi-region ${plural(looped, 'sample was', 'samples were')} not overwritten — that would lose loop settings the write-back cannot carry. Use New free slots for ${plural(looped, 'it', 'them')}.`,
      autoClose: 7000,
    });
  if (rom > 0 && rom < total)
    notices.push({
      color: 'yellow',
      title: 'ROM slots skipped',
      message: `${rom} ${plural(rom, 'sample lives', 'samples live')} in read-only ROM slots and cannot be overwritten.`,
      autoClose: 6000,
    });
  return notices;
}

/**
 * The closing messages of a write-back that ran to its end. One that wrote nothing is not
 * complete: the notices that said why (`said`) stand alone, or it says so itself.
 */
export function writeBackDoneNotices(
  placement: WriteBackPlacement,
  done: number,
  count: number,
  droppedModes: readonly string[],
  said = false,
): Notice[] {
  if (done === 0)
    return said
      ? []
      : [
          {
            color: 'red',
            title: 'Nothing written',
            message: `None of the ${count === 1 ? 'sample' : `${count} samples`} could be written to the device: ${count === 1 ? 'its' : 'their'} audio could not be read. Process ${count === 1 ? 'it' : 'them'} again and write back.`,
            autoClose: 6000,
          },
        ];
  const notices: Notice[] = [
    {
      // a run that wrote fewer than it was given is not shown as a success
      color: done === count ? 'green' : 'yellow',
      title: 'Write-Back Complete',
      message: `${done} of ${count} ${plural(count, 'sample', 'samples')} written to the device.`,
      autoClose: 4000,
    },
  ];
  if (droppedModes.length > 0)
    notices.push({
      color: 'yellow',
      title: 'Play Mode Not Supported',
      message: `This device does not support the ${[...new Set(droppedModes)].join(' or ')} play mode, ${
        placement === 'overwrite'
          ? 'so the samples keep the play mode they had.'
          : 'so the new samples use the device default.'
      }`,
      autoClose: 7000,
    });
  return notices;
}
