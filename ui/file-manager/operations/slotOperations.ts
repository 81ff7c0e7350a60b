// Move, duplicate and swap of device sounds. The device has no command for any of them, so
// each is built from downloads, uploads, metadata reads and deletes, with a short pause between
// steps and a rollback when a swap's second write fails. A rewritten sound loses its loop points
// (the device computes them), and the result says so.
import { errorText } from '../../core';
import {
  countLoopPoints,
  getSampleData,
  isSlotChangedError,
  isSlotWriteError,
  loopPointsLostNote,
  readVerifiedSound,
  sameSound,
  slotChangedText,
  slotRecordOf,
  writableMetadata,
  type DeviceConnectionApi,
  type SampleMetadata,
  type SlotRecord,
} from '../../device';
import { LIST_READ_SINCE, padSlot } from '../model/slotModel';

export const SLOT_OPERATION_DELAY_MS = 150;

export type SlotOperationPhase =
  | 'downloading-source'
  | 'downloading-target'
  | 'uploading-to-target'
  | 'uploading-to-source'
  | 'deleting-source';

export interface SlotOperationResult {
  success: boolean;
  message: string;
  warning?: string;
  /** Sounds written again that carried loop points, which the device does not take back. */
  loopPointsLost?: number;
}

export type SlotOperationProgress = (phase: SlotOperationPhase, percent: number) => void;

export type SlotOperationConnection = Pick<
  DeviceConnectionApi,
  'downloadFile' | 'getFileMetadata' | 'writeSound' | 'deleteSound' | 'renameSound'
>;

export interface SlotOperationContext {
  soundsFolderId: number;
  serial: string;
  connection: SlotOperationConnection;
  onProgress?: SlotOperationProgress;
  /** The pause between device steps; tests pass one that does not wait. */
  sleep?: (ms: number) => Promise<void>;
  /** Sound bytes kept on the computer, so the bin can hold what an operation overwrites. */
  keepOverwritten?: (
    slot: number,
    nodeId: number,
    bytes: Uint8Array,
    metadata: SampleMetadata | null,
  ) => Promise<void>;
}

/** A slot as the user saw it before the operation: its sound's record, or none when empty. */
export interface SeenSlot {
  slot: number;
  nodeId: number;
  seen: SlotRecord | null;
}

/** The metadata a rewritten slot takes along: every key the device reported but its own. */
export const pickCarriedMetadata = writableMetadata;

const defaultSleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

interface Sound {
  data: Uint8Array;
  metadata: SampleMetadata | null;
  /** What the device reported for these bytes: the record a later write of the slot states. */
  record: SlotRecord;
}

/** A read that found another sound in the slot than the list showed: nothing was changed. */
class ChangedSource extends Error {}

/**
 * A slot's bytes and fresh metadata, which must be the sound the user saw there. The kept copy
 * serves when it belongs to this node and matches the checksum the device reports now; a
 * download that does not match is read again, and one that never does fails before anything is
 * written. A sound recorded over the one the list showed is not moved: the operation stops.
 */
async function readSound(
  ctx: SlotOperationContext,
  source: SeenSlot,
  phase: SlotOperationPhase,
  action: string,
): Promise<Sound> {
  const { slot, nodeId } = source;
  const storedCopy = async () => {
    const stored = await getSampleData(ctx.serial, slot);
    return stored && stored.nodeId === nodeId && stored.data.length > 0 ? stored : null;
  };
  const read = await readVerifiedSound(
    {
      // a record that cannot be read leaves the stored one (or none); the bytes are what matter
      readMetadata: async () => {
        const fresh = await ctx.connection.getFileMetadata(nodeId).catch(() => null);
        return fresh && Object.keys(fresh).length > 0 ? fresh : null;
      },
      download: async () => (await ctx.connection.downloadFile(nodeId)).data,
    },
    {
      slot,
      kept: async () => (await storedCopy())?.data,
      outcome: 'Nothing was changed.',
      logTag: 'FileManager',
    },
  );
  ctx.onProgress?.(phase, 50);
  const metadata = read.metadata ?? (await storedCopy())?.metadata ?? null;
  const record = slotRecordOf(read.metadata, read.data.length);
  if (!sameSound(source.seen, record))
    throw new ChangedSource(
      slotChangedText({
        slot,
        action,
        since: LIST_READ_SINCE,
        kept: false,
        current: read.metadata,
      }),
    );
  return { data: read.data, metadata, record };
}

/** Writes a sound into a slot the user saw holding `seen`; answers the record it holds now. */
async function upload(
  ctx: SlotOperationContext,
  sound: Sound,
  target: SeenSlot,
  phase: SlotOperationPhase,
  keep: boolean,
): Promise<{ nodeId: number; record: SlotRecord }> {
  const result = await ctx.connection.writeSound({
    slot: target.slot,
    seen: target.seen,
    nodeId: target.nodeId,
    bytes: sound.data,
    name: `${padSlot(target.slot)}.pcm`,
    metadata: pickCarriedMetadata(sound.metadata),
    folder: ctx.soundsFolderId,
    keep,
    since: LIST_READ_SINCE,
    onProgress: (sent, total) =>
      ctx.onProgress?.(phase, total > 0 ? Math.round((sent / total) * 100) : 0),
  });
  if (result.status !== 'written') throw new Error(`Slot ${target.slot} changed.`);
  return { nodeId: result.nodeId, record: slotRecordOf(result.metadata, result.size) };
}

/** What rewriting these sounds costs in loop points: the note for the message, and the count. */
function loopLoss(...sounds: Sound[]): { note: string; field: { loopPointsLost?: number } } {
  const lost = countLoopPoints(sounds.map((sound) => sound.metadata));
  return { note: loopPointsLostNote(lost), field: lost > 0 ? { loopPointsLost: lost } : {} };
}

/** The shared first half of a move and a duplicate: read the source, write it to the target. */
async function copyToSlot(
  source: SeenSlot,
  target: SeenSlot,
  ctx: SlotOperationContext,
  action: string,
): Promise<{ sound: Sound; written: { nodeId: number; record: SlotRecord } }> {
  ctx.onProgress?.('downloading-source', 0);
  const sound = await readSound(ctx, source, 'downloading-source', action);
  ctx.onProgress?.('downloading-source', 100);
  await (ctx.sleep ?? defaultSleep)(SLOT_OPERATION_DELAY_MS);
  ctx.onProgress?.('uploading-to-target', 0);
  const written = await upload(ctx, sound, target, 'uploading-to-target', true);
  ctx.onProgress?.('uploading-to-target', 100);
  return { sound, written };
}

/**
 * What a move says when the source's delete did not end cleanly: the device still holding the
 * sound in both slots only when it was read back so; a delete cut off is not known either way.
 */
function sourceLeftText(error: unknown, sourceSlot: number, targetSlot: number): string {
  if (isSlotWriteError(error) && error.outcome === 'unknown')
    return `The sample was written to slot ${targetSlot}, but the device stopped answering just as slot ${sourceSlot} was being deleted (${errorText(error)}), so whether slot ${sourceSlot} still holds it is not known. Once the device is back, check slot ${sourceSlot}: if the sample is still there, it is in both slots and you can delete it from slot ${sourceSlot}.`;
  return `Failed to delete source slot ${sourceSlot} after successful upload to slot ${targetSlot}. The sample now exists in both slots.  You can manually delete slot ${sourceSlot}.`;
}

/** A failed step's text: a slot that changed says so in its own words. */
const failure = (what: string, error: unknown): SlotOperationResult => ({
  success: false,
  message:
    error instanceof ChangedSource || isSlotChangedError(error)
      ? error.message
      : `${what} failed: ${errorText(error)}`,
});

export async function moveSample(
  source: SeenSlot,
  target: SeenSlot,
  ctx: SlotOperationContext,
): Promise<SlotOperationResult> {
  if (source.slot === target.slot)
    return { success: true, message: 'Source and target are the same slot.' };
  const sleep = ctx.sleep ?? defaultSleep;
  try {
    const { sound } = await copyToSlot(source, target, ctx, 'moved');
    await sleep(SLOT_OPERATION_DELAY_MS);
    ctx.onProgress?.('deleting-source', 0);
    let warning: string | undefined;
    try {
      // the sound is in the target now: the source's copy needs no bin
      const deleted = await ctx.connection.deleteSound({
        slot: source.slot,
        seen: sound.record,
        nodeId: source.nodeId,
        keep: false,
        since: 'since it was copied',
      });
      if (deleted.status !== 'deleted')
        warning = `Slot ${source.slot} holds another sound since its sample was copied to slot ${target.slot}, so it was not deleted: the sample is in slot ${target.slot}, and slot ${source.slot} keeps the new sound (a copy of it is in the recycle bin).`;
    } catch (error) {
      if (!(isSlotWriteError(error) && error.outcome === 'deleted'))
        warning = sourceLeftText(error, source.slot, target.slot);
    }
    ctx.onProgress?.('deleting-source', 100);
    const loss = loopLoss(sound);
    return {
      success: true,
      message: `Moved sample from slot ${source.slot} to slot ${target.slot}.${loss.note}`,
      warning,
      ...loss.field,
    };
  } catch (error) {
    return failure('Move', error);
  }
}

export async function duplicateSample(
  source: SeenSlot,
  target: SeenSlot,
  ctx: SlotOperationContext,
): Promise<SlotOperationResult> {
  if (source.slot === target.slot)
    return { success: true, message: 'Source and target are the same slot.' };
  try {
    const { sound } = await copyToSlot(source, target, ctx, 'duplicated');
    const loss = loopLoss(sound);
    return {
      success: true,
      message: `Duplicated sample from slot ${source.slot} to slot ${target.slot}.${loss.note}`,
      ...loss.field,
    };
  } catch (error) {
    return failure('Duplicate', error);
  }
}

/**
 * Swaps two occupied slots (A is the dragged one). When the second write fails, both sounds
 * are written back from memory: B over its own slot, and A over its slot too when the failed
 * write left A holding B's sound. A slot that holds neither (a take recorded on the device
 * meanwhile) is never written over; a sound held only in memory that is not back in its slot
 * goes to the recycle bin, so it is never lost.
 */
export async function swapSamples(
  a: SeenSlot,
  b: SeenSlot,
  ctx: SlotOperationContext,
): Promise<SlotOperationResult> {
  if (a.slot === b.slot) return { success: true, message: 'Source and target are the same slot.' };
  const sleep = ctx.sleep ?? defaultSleep;
  const { slot: slotA } = a;
  const { slot: slotB } = b;
  const keep = async (slot: SeenSlot, sound: Sound) =>
    ctx.keepOverwritten
      ? ctx.keepOverwritten(slot.slot, slot.nodeId, sound.data, sound.metadata).then(
          () => true,
          () => false,
        )
      : false;
  let soundA: Sound | null = null;
  let soundB: Sound | null = null;
  let atB: { nodeId: number; record: SlotRecord } | null = null;
  try {
    ctx.onProgress?.('downloading-source', 0);
    soundA = await readSound(ctx, a, 'downloading-source', 'swapped');
    ctx.onProgress?.('downloading-source', 100);
    await sleep(SLOT_OPERATION_DELAY_MS);
    ctx.onProgress?.('downloading-target', 0);
    soundB = await readSound(ctx, b, 'downloading-target', 'swapped');
    ctx.onProgress?.('downloading-target', 100);
    await sleep(SLOT_OPERATION_DELAY_MS);
    ctx.onProgress?.('uploading-to-target', 0);
    // both sounds are in memory: neither write needs a bin copy of what it replaces
    atB = await upload(ctx, soundA, { ...b, seen: soundB.record }, 'uploading-to-target', false);
    ctx.onProgress?.('uploading-to-target', 100);
    await sleep(SLOT_OPERATION_DELAY_MS);
    ctx.onProgress?.('uploading-to-source', 0);
    try {
      await upload(ctx, soundB, { ...a, seen: soundA.record }, 'uploading-to-source', false);
    } catch (error) {
      await sleep(SLOT_OPERATION_DELAY_MS);
      return await rollBack(ctx, { a, b, soundA, soundB, atB, error, keep });
    }
    ctx.onProgress?.('uploading-to-source', 100);
    const loss = loopLoss(soundA, soundB);
    return {
      success: true,
      message: `Swapped slot ${slotA} with slot ${slotB}.${loss.note}`,
      ...loss.field,
    };
  } catch (error) {
    // the first write may have replaced B's sound, which is then only in memory
    const mayHaveWritten =
      soundB !== null && atB === null && isSlotWriteError(error) && error.outcome !== 'unchanged';
    if (mayHaveWritten && soundB && (await keep(b, soundB))) {
      const result = failure('Swap', error);
      return {
        ...result,
        message: `${result.message}  Slot ${slotB}'s sound is in the recycle bin.`,
      };
    }
    return failure('Swap', error);
  }
}

/**
 * Puts both sounds of a swap whose second write failed back in their slots where that writes
 * over nothing but the swap's own sounds; what cannot go back goes to the bin.
 */
async function rollBack(
  ctx: SlotOperationContext,
  at: {
    a: SeenSlot;
    b: SeenSlot;
    soundA: Sound;
    soundB: Sound;
    atB: { nodeId: number; record: SlotRecord };
    error: unknown;
    keep: (slot: SeenSlot, sound: Sound) => Promise<boolean>;
  },
): Promise<SlotOperationResult> {
  const { a, b, soundA, soundB, atB, error, keep } = at;
  const slotA = a.slot;
  const slotB = b.slot;
  try {
    await upload(
      ctx,
      soundB,
      { ...b, nodeId: atB.nodeId, seen: atB.record },
      'uploading-to-target',
      false,
    );
  } catch {
    const kept = await keep(b, soundB);
    const loss = loopLoss(soundA);
    return {
      success: false,
      message:
        (kept
          ? `Swap failed: second upload and rollback both failed.  Slot ${slotB} now contains data from slot ${slotA}.  The original of slot ${slotB} is in the recycle bin.`
          : `Swap failed: second upload and rollback both failed.  Slot ${slotB} now contains data from slot ${slotA}.  Original data for slot ${slotB} may be lost.`) +
        loss.note,
      ...loss.field,
    };
  }
  // what A holds now: its own sound (untouched), B's (the failed write landed), or another
  let nowA: SlotRecord | null;
  if (isSlotWriteError(error) && error.outcome === 'unchanged') nowA = soundA.record;
  else if (isSlotChangedError(error)) nowA = error.current;
  else {
    const current = await ctx.connection.getFileMetadata(a.nodeId).catch(() => undefined);
    nowA = current === undefined ? null : current ? slotRecordOf(current) : null;
  }
  const rolledBack = (...rewritten: Sound[]): SlotOperationResult => {
    const loss = loopLoss(...rewritten);
    return {
      success: false,
      message: `Swap failed on second upload.  Rollback succeeded - ${loss.note ? 'both sounds are back in their slots' : 'no data was lost'}.${loss.note}`,
      ...loss.field,
    };
  };
  // A untouched: only B was written again
  if (nowA !== null && sameSound(soundA.record, nowA)) return rolledBack(soundB);
  if (nowA !== null && nowA.crc !== null && nowA.crc === soundB.record.crc) {
    await upload(ctx, soundA, { ...a, seen: nowA }, 'uploading-to-source', false);
    return rolledBack(soundA, soundB);
  }
  // A holds a sound that is neither of the swap's (or it could not be read): it stays
  const kept = await keep(a, soundA);
  return {
    success: false,
    message: `Swap failed on second upload.  Slot ${slotB} holds its own sound again; slot ${slotA} holds ${nowA === null ? 'what could not be read back' : 'a sound recorded on the device during the swap'}, which was left as it is${kept ? `, and slot ${slotA}'s sample is in the recycle bin` : `, and slot ${slotA}'s sample could not be kept`}.${loopLoss(soundB).note}`,
    ...loopLoss(soundB).field,
  };
}
