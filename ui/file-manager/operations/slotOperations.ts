// Move, duplicate and swap of device sounds. The device has no command for any of them, so
// each is built from downloads, uploads, metadata reads and deletes, with a short pause between
// steps and a rollback when a swap's second write fails. A rewritten sound loses its loop points
// (the device computes them), and the result says so.
import { errorText } from '../../core';
import {
  countLoopPoints,
  deleteSampleData,
  loopPointsLostNote,
  getSampleData,
  readVerifiedSound,
  setSampleData,
  writableMetadata,
  type DeviceConnectionApi,
  type SampleMetadata,
} from '../../device';
import { padSlot } from '../model/slotModel';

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
  'downloadFile' | 'getFileMetadata' | 'uploadRawFile' | 'deleteFile' | 'setFileMetadata'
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

/** The metadata a rewritten slot takes along: every key the device reported but its own. */
export const pickCarriedMetadata = writableMetadata;

const defaultSleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

interface Sound {
  data: Uint8Array;
  metadata: SampleMetadata | null;
}

/**
 * A slot's bytes and fresh metadata. The kept copy serves when it belongs to this node and
 * matches the checksum the device reports now (the sound may have been replaced on the device
 * since it was kept); a download that does not match is read again, and one that never does
 * fails before anything is written.
 */
async function readSound(
  ctx: SlotOperationContext,
  slot: number,
  nodeId: number,
  phase: SlotOperationPhase,
): Promise<Sound> {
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
  return { data: read.data, metadata: read.metadata ?? (await storedCopy())?.metadata ?? null };
}

function upload(
  ctx: SlotOperationContext,
  sound: Sound,
  slot: number,
  fileId: number,
  phase: SlotOperationPhase,
): Promise<number> {
  return ctx.connection.uploadRawFile(
    sound.data,
    `${padSlot(slot)}.pcm`,
    ctx.soundsFolderId,
    fileId,
    (sent, total) => ctx.onProgress?.(phase, total > 0 ? Math.round((sent / total) * 100) : 0),
    false,
    pickCarriedMetadata(sound.metadata),
  );
}

/** What rewriting these sounds costs in loop points: the note for the message, and the count. */
function loopLoss(...sounds: Sound[]): { note: string; field: { loopPointsLost?: number } } {
  const lost = countLoopPoints(sounds.map((sound) => sound.metadata));
  return { note: loopPointsLostNote(lost), field: lost > 0 ? { loopPointsLost: lost } : {} };
}

const store = (ctx: SlotOperationContext, slot: number, nodeId: number, sound: Sound) =>
  setSampleData(ctx.serial, slot, nodeId, sound.data, sound.metadata).catch(() => undefined);

/** The shared first half of a move and a duplicate: read the source, write it to the target. */
async function copyToSlot(
  sourceSlot: number,
  targetSlot: number,
  sourceNodeId: number,
  ctx: SlotOperationContext,
  fileId: number,
): Promise<{ sound: Sound; newNodeId: number }> {
  ctx.onProgress?.('downloading-source', 0);
  const sound = await readSound(ctx, sourceSlot, sourceNodeId, 'downloading-source');
  ctx.onProgress?.('downloading-source', 100);
  await (ctx.sleep ?? defaultSleep)(SLOT_OPERATION_DELAY_MS);
  ctx.onProgress?.('uploading-to-target', 0);
  const newNodeId = await upload(ctx, sound, targetSlot, fileId, 'uploading-to-target');
  ctx.onProgress?.('uploading-to-target', 100);
  return { sound, newNodeId };
}

export async function moveSample(
  sourceSlot: number,
  targetSlot: number,
  sourceNodeId: number,
  ctx: SlotOperationContext,
): Promise<SlotOperationResult> {
  if (sourceSlot === targetSlot)
    return { success: true, message: 'Source and target are the same slot.' };
  const sleep = ctx.sleep ?? defaultSleep;
  try {
    const { sound, newNodeId } = await copyToSlot(
      sourceSlot,
      targetSlot,
      sourceNodeId,
      ctx,
      targetSlot,
    );
    await sleep(SLOT_OPERATION_DELAY_MS);
    ctx.onProgress?.('deleting-source', 0);
    let warning: string | undefined;
    try {
      await ctx.connection.deleteFile(sourceNodeId);
    } catch {
      warning = `Failed to delete source slot ${sourceSlot} after successful upload to slot ${targetSlot}. The sample now exists in both slots.  You can manually delete slot ${sourceSlot}.`;
    }
    ctx.onProgress?.('deleting-source', 100);
    await store(ctx, targetSlot, newNodeId, sound);
    if (!warning) await deleteSampleData(ctx.serial, sourceSlot).catch(() => undefined);
    const loss = loopLoss(sound);
    return {
      success: true,
      message: `Moved sample from slot ${sourceSlot} to slot ${targetSlot}.${loss.note}`,
      warning,
      ...loss.field,
    };
  } catch (error) {
    return { success: false, message: `Move failed: ${errorText(error)}` };
  }
}

export async function duplicateSample(
  sourceSlot: number,
  targetSlot: number,
  sourceNodeId: number,
  ctx: SlotOperationContext,
  fileId = targetSlot,
): Promise<SlotOperationResult> {
  if (sourceSlot === targetSlot)
    return { success: true, message: 'Source and target are the same slot.' };
  try {
    const { sound, newNodeId } = await copyToSlot(
      sourceSlot,
      targetSlot,
      sourceNodeId,
      ctx,
      fileId,
    );
    await store(ctx, targetSlot, newNodeId, sound);
    const loss = loopLoss(sound);
    return {
      success: true,
      message: `Duplicated sample from slot ${sourceSlot} to slot ${targetSlot}.${loss.note}`,
      ...loss.field,
    };
  } catch (error) {
    return { success: false, message: `Duplicate failed: ${errorText(error)}` };
  }
}

/**
 * Swaps two occupied slots (A is the dragged one). When the second write fails, both sounds
 * are written back from memory: B over its own slot, and A over its slot too, since the
 * failed write may have left A damaged. Should the rollback also fail, B's original goes to
 * the recycle bin so it is never lost.
 */
export async function swapSamples(
  slotA: number,
  nodeIdA: number,
  slotB: number,
  nodeIdB: number,
  ctx: SlotOperationContext,
): Promise<SlotOperationResult> {
  if (slotA === slotB) return { success: true, message: 'Source and target are the same slot.' };
  const sleep = ctx.sleep ?? defaultSleep;
  try {
    ctx.onProgress?.('downloading-source', 0);
    const a = await readSound(ctx, slotA, nodeIdA, 'downloading-source');
    ctx.onProgress?.('downloading-source', 100);
    await sleep(SLOT_OPERATION_DELAY_MS);
    ctx.onProgress?.('downloading-target', 0);
    const b = await readSound(ctx, slotB, nodeIdB, 'downloading-target');
    ctx.onProgress?.('downloading-target', 100);
    await sleep(SLOT_OPERATION_DELAY_MS);
    ctx.onProgress?.('uploading-to-target', 0);
    const newB = await upload(ctx, a, slotB, nodeIdB, 'uploading-to-target');
    ctx.onProgress?.('uploading-to-target', 100);
    await sleep(SLOT_OPERATION_DELAY_MS);
    ctx.onProgress?.('uploading-to-source', 0);
    let newA: number;
    try {
      newA = await upload(ctx, b, slotA, nodeIdA, 'uploading-to-source');
    } catch {
      await sleep(SLOT_OPERATION_DELAY_MS);
      try {
        await upload(ctx, b, slotB, newB, 'uploading-to-target');
        await upload(ctx, a, slotA, nodeIdA, 'uploading-to-source');
        const loss = loopLoss(a, b);
        return {
          success: false,
          message: `Swap failed on second upload.  Rollback succeeded - ${loss.note ? 'both sounds are back in their slots' : 'no data was lost'}.${loss.note}`,
          ...loss.field,
        };
      } catch {
        await store(ctx, slotB, newB, a);
        const kept = ctx.keepOverwritten
          ? await ctx.keepOverwritten(slotB, nodeIdB, b.data, b.metadata).then(
              () => true,
              () => false,
            )
          : false;
        const loss = loopLoss(a);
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
    }
    ctx.onProgress?.('uploading-to-source', 100);
    await store(ctx, slotB, newB, a);
    await store(ctx, slotA, newA, b);
    const loss = loopLoss(a, b);
    return {
      success: true,
      message: `Swapped slot ${slotA} with slot ${slotB}.${loss.note}`,
      ...loss.field,
    };
  } catch (error) {
    return { success: false, message: `Swap failed: ${errorText(error)}` };
  }
}
