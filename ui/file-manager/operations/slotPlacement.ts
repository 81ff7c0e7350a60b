// Samples handed over by other tools written into slots: one placed by a click, a batch into
// given slots, and a confirmed write-back. Each checks what it writes against the connected
// model before its first write.
import { errorText, sessionLog } from '../../core';
import { hasLoopPoints, isDeviceBusyError } from '../../device';
import type { SlotOverride } from '../loader/listSync';
import { seenRecord, slotRangeForModel } from '../model/slotModel';
import { deviceSampleName, extractPcm, placedMetadata } from '../pending/pendingPlacement';
import type { PendingBatchSample, PendingBatchUpload } from '../pending/PendingUploadProvider';
import { placedWithoutLoopsNotice } from './loopPointNotices';
import {
  checkPlacedSounds,
  DeviceValuesRefusal,
  mendedNotice,
  type PlacedSound,
} from './soundValues';
import { type SlotWorkCore } from './slotWorkCore';
import { batchUploadNotice, NOT_CONNECTED_TEXT, romSlotText } from './slotWorkNotices';
import type { UploadQueue } from './uploadQueue';
import { runWriteBack } from './writeBack';

/**
 * Why a handed-over sample cannot be placed right now, or null when it can. Asked before the
 * sample leaves its holder, so a refused click keeps it waiting instead of losing it.
 */
export function placementBlocker(work: SlotWorkCore): string | null {
  const { fm } = work;
  const { serial, soundsFolderId, isLoading } = fm.getState();
  if (!fm.isConnected() || !serial) return NOT_CONNECTED_TEXT;
  if (isLoading || soundsFolderId == null)
    return "The device's sample list is still loading. Click a slot again once it shows.";
  if (work.busy) return work.refusal() ?? 'Wait for the current slot operation to finish.';
  return fm.deviceRefusal();
}

const percentOf = (sent: number, total: number) =>
  total > 0 ? Math.round((sent / total) * 100) : 0;

/** Writes one handed-over sample into a slot (the caller has asked about overwriting). */
export async function placePending(
  work: SlotWorkCore,
  sample: PendingBatchSample,
  slot: number,
): Promise<boolean> {
  const { fm } = work;
  if (!work.connectedDevice()) return false;
  if (work.busy) {
    fm.setError(work.refusal());
    return false;
  }
  fm.setError(null);
  // the sound the user saw in the slot when asked about overwriting it
  const seen = seenRecord(fm.heldRow(slot));
  return work.paused(async () => {
    try {
      const { metadata, loopsLost, mended } = await work.hold('the sample placement', async () => {
        work.setUpload({ current: 1, total: 1, slot, percent: 0 });
        const pcm = extractPcm(sample.wavData);
        const placed = await placedMetadata(sample);
        if (fm.isRomSlot(slot)) throw new Error(romSlotText(slot));
        const { product } = fm.getState();
        const check = checkPlacedSounds(product, [
          { name: sample.sampleName, slot, pcm, metadata: placed },
        ]);
        const metadata = check.records[0] as typeof placed;
        // read before the write: the connection takes the keys the device computes out of it
        const loopsLost = hasLoopPoints(metadata);
        await fm.writeSlotSound(slot, seen, pcm, metadata, {
          onProgress: (sent, total) =>
            work.setUpload({ current: 1, total: 1, slot, percent: percentOf(sent, total) }),
        });
        return { metadata, loopsLost, mended: check.mended };
      });
      work.markRecent([slot]);
      await fm.loadFiles([{ slot, metadata, sampleName: metadata.name ?? '' }]);
      if (loopsLost)
        work.deps.notify(placedWithoutLoopsNotice(metadata.name ?? sample.sampleName, slot));
      if (mended.length > 0) work.deps.notify(mendedNotice(mended));
      return true;
    } catch (error) {
      fm.setError(errorText(error, 'Upload failed'));
      return false;
    } finally {
      work.set({ upload: null });
    }
  });
}

/** Writes a confirmed write-back batch; answers how many samples were written. */
export async function writeBack(
  work: SlotWorkCore,
  queue: UploadQueue,
  batch: PendingBatchUpload,
): Promise<number> {
  if (work.busy) return 0;
  queue.writeBackCancelled = false;
  try {
    return await work.paused(() =>
      work.hold(
        'the write-back',
        () =>
          runWriteBack(batch, {
            fm: work.fm,
            notify: work.deps.notify,
            setUpload: (upload) => work.setUpload(upload),
            markRecent: (slots) => work.markRecent(slots),
            isCancelled: () => queue.writeBackCancelled,
          }),
        { onCancel: () => queue.cancel() },
      ),
    );
  } catch (error) {
    if (!isDeviceBusyError(error)) throw error;
    work.deps.notify({ color: 'red', title: 'Write-back not started', message: error.message });
    return 0;
  }
}

/** Writes a handed-over batch into the given slots, one sample each, in order. */
export async function placeBatch(
  work: SlotWorkCore,
  samples: PendingBatchSample[],
  slots: number[],
): Promise<void> {
  const { fm } = work;
  if (!work.connectedDevice()) return;
  if (work.busy) {
    fm.setError(work.refusal());
    return;
  }
  const count = samples.length;
  let done = 0;
  let shortened = 0;
  let loopsLost = 0;
  let failure: string | null = null;
  let mended: string[] = [];
  const overrides: SlotOverride[] = [];
  // what the user saw in each slot when choosing where the batch goes
  const seen = new Map(slots.map((slot) => [slot, seenRecord(fm.heldRow(slot))]));
  await work.paused(async () => {
    try {
      await work.hold('the batch upload', async () => {
        const placed: Array<PlacedSound & { index: number }> = [];
        for (let i = 0; i < Math.min(count, slots.length); i++) {
          const slot = slots[i];
          const sample = samples[i];
          let pcm: Uint8Array;
          try {
            pcm = extractPcm(sample.wavData);
          } catch {
            sessionLog('warn', `[FileManager] Batch sample ${i + 1} has no PCM data, skipped`);
            continue;
          }
          if (deviceSampleName(sample.sampleName).shortened) shortened++;
          if (fm.isRomSlot(slot)) {
            sessionLog('warn', `[FileManager] Batch upload skipped ROM slot ${slot}`);
            continue;
          }
          const metadata = await placedMetadata(sample);
          placed.push({ index: i, name: sample.sampleName, slot, pcm, metadata });
        }
        // every sample against what the device takes, before the first is written
        const check = checkPlacedSounds(fm.getState().product, placed);
        mended = check.mended;
        for (const [at, { index: i, slot, pcm }] of placed.entries()) {
          work.set({ upload: { current: i + 1, total: count, slot, percent: 0 } });
          const metadata = check.records[at] as PlacedSound['metadata'];
          const looped = hasLoopPoints(metadata);
          await fm.writeSlotSound(slot, seen.get(slot) ?? null, pcm, metadata);
          done++;
          if (looped) loopsLost++;
          work.markRecent([slot]);
          overrides.push({ slot, metadata, sampleName: metadata.name ?? '' });
        }
      });
      const lost = count - Math.min(count, slots.length);
      const { last } = slotRangeForModel(fm.getState().product);
      work.deps.notify(batchUploadNotice(done, count, shortened, lost, loopsLost, last));
      if (mended.length > 0) work.deps.notify(mendedNotice(mended));
    } catch (error) {
      failure = errorText(error, 'Batch upload failed');
      work.deps.notify(
        error instanceof DeviceValuesRefusal
          ? { color: 'red', title: 'Batch Not Uploaded', message: error.message, autoClose: 8000 }
          : {
              color: 'red',
              title: 'Batch Upload Failed',
              message: `Uploaded ${done} of ${count} before error: ${errorText(error, 'Unknown error')}`,
              autoClose: 6000,
            },
      );
    } finally {
      await fm.loadFiles(overrides).catch(() => undefined);
      // after the reload, which clears the page error
      if (failure) fm.setError(failure);
      work.set({ upload: null });
    }
  });
}
