// Where each processed sample of a write-back goes, which are left out and why, and the
// messages that tell the user about both.
import { sessionLog } from '../../core';
import { MAX_SAMPLE_SLOT, isPartialMetadata, type SampleMetadata } from '../../device';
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
}

export interface WriteBackSkips {
  noOrigin: number;
  rom: number;
  changed: number;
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
  looped: 0,
  unreadable: [],
  noRoom: 0,
});

export interface SlotLookup {
  /** Node id of the sound now in the slot, or undefined for an empty slot. */
  nodeIdAt(slot: number): number | undefined;
  isRom(slot: number): boolean;
}

const usable = (metadata: SampleMetadata | null | undefined): metadata is SampleMetadata =>
  !!metadata && Object.keys(metadata).length > 0 && !isPartialMetadata(metadata);

/**
 * Targets over the samples' origin slots. A slot that now holds another sound, a ROM slot, a
 * looped sound (its loop points cannot be carried) and a slot whose settings are unknown are
 * left alone. `readDevice` tells whether the device was asked, so the caller checks again.
 */
export async function planOverwriteTargets(
  samples: readonly WriteBackSample[],
  slots: SlotLookup,
  readMetadata: (nodeId: number) => Promise<SampleMetadata | null>,
): Promise<{ targets: WriteBackTarget[]; skips: WriteBackSkips; readDevice: boolean }> {
  const targets: WriteBackTarget[] = [];
  const skips = noSkips();
  let readDevice = false;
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
    if (slots.nodeIdAt(slot) !== nodeId) {
      skips.changed++;
      continue;
    }
    let settings: SampleMetadata | null = null;
    let looped = false;
    if (sample.slotSettings) {
      settings = sample.slotSettings;
      looped = sample.slotLooped === true;
    } else {
      readDevice = true;
      try {
        const read = await readMetadata(nodeId);
        if (usable(read)) {
          settings = read;
          looped = isLoopOrMultiRegion(read);
        }
      } catch (error) {
        sessionLog(
          'warn',
          `[FileManager] Write-back could not read slot ${slot}: ${String(error)}`,
        );
      }
    }
    if (!settings) skips.unreadable.push(slot);
    else if (looped) skips.looped++;
    else targets.push({ sample, slot, nodeId, slotSettings: settings });
  }
  return { targets, skips, readDevice };
}

/** After device reads, a slot that changed meanwhile is left out too. */
export function recheckTargets(
  targets: readonly WriteBackTarget[],
  nodeIdAt: (slot: number) => number | undefined,
): { targets: WriteBackTarget[]; changed: number } {
  const kept = targets.filter((t) => nodeIdAt(t.slot) === t.nodeId);
  return { targets: kept, changed: targets.length - kept.length };
}

/** Each sample takes the next empty, writable slot counting from 1; none past the last slot. */
export function planFreeSlotTargets(
  samples: readonly WriteBackSample[],
  slots: SlotLookup,
): { targets: WriteBackTarget[]; skips: WriteBackSkips } {
  const targets: WriteBackTarget[] = [];
  const skips = noSkips();
  let slot = 1;
  for (const sample of samples) {
    while (slot <= MAX_SAMPLE_SLOT && (slots.nodeIdAt(slot) !== undefined || slots.isRom(slot)))
      slot++;
    if (slot > MAX_SAMPLE_SLOT) {
      skips.noRoom++;
      continue;
    }
    targets.push({ sample, slot });
    slot++;
  }
  return { targets, skips };
}

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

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
      message =
        'Every target slot changed since the samples were loaded. Reload them from the device and try again.';
    else message = 'The selected samples had no origin slot to overwrite.';
    notices.push({ color: 'red', title: 'Nothing written', message, autoClose: 5000 });
    return notices;
  }
  const { changed, looped, rom } = skips;
  if (changed > 0)
    notices.push({
      color: 'yellow',
      title: 'Some slots changed',
      message: `${changed} ${plural(changed, 'sample', 'samples')} skipped — the ${plural(changed, 'slot', 'slots')} changed since loading. Reload from the device to write ${plural(changed, 'it', 'them')} back.`,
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

/** The closing messages of a write-back that ran to its end. */
export function writeBackDoneNotices(
  placement: WriteBackPlacement,
  done: number,
  count: number,
  droppedModes: readonly string[],
): Notice[] {
  const notices: Notice[] = [
    {
      color: 'green',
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
