// Writing the batch processor's results back to the device after the user confirmed: over the
// slots they came from, keeping each slot's own settings, or into the next empty slots. What
// every sample writes is checked against the connected model before the first write.
import { readTngeMetadataNormalised } from '../../audio';
import { errorText, markSentToDevice, sessionLog } from '../../core';
import { isSlotChangedError, type SampleMetadata } from '../../device';
import type { FileManagerController } from '../loader/FileManagerController';
import type { SlotOverride } from '../loader/listSync';
import { padSlot, slotRangeForModel } from '../model/slotModel';
import { deviceSampleName, extractPcm } from '../pending/pendingPlacement';
import type { PendingBatchUpload } from '../pending/PendingUploadProvider';
import type { Notice, UploadStatus } from './workStatus';
import { NOT_CONNECTED_TEXT } from './slotWorkNotices';
import { buildWriteBackMetadata } from './slotSettings';
import {
  planFreeSlotTargets,
  planOverwriteTargets,
  writeBackDoneNotices,
  writeBackSkipNotices,
  noSkips,
  type SlotLookup,
  type WriteBackTarget,
} from './writeBackPlan';
import {
  checkPlacedSounds,
  DeviceValuesRefusal,
  mendedNotice,
  type PlacedSound,
} from './soundValues';

export interface WriteBackRun {
  fm: FileManagerController;
  notify: (notice: Notice) => void;
  setUpload: (status: UploadStatus | null) => void;
  markRecent: (slots: number[]) => void;
  /** True once the user stopped the run; the sample in progress completes. */
  isCancelled: () => boolean;
}

/**
 * Runs a confirmed write-back batch, background reading paused by the caller; answers how many
 * samples were written.
 */
export async function runWriteBack(batch: PendingBatchUpload, run: WriteBackRun): Promise<number> {
  const { fm, notify } = run;
  const { serial, soundsFolderId, product } = fm.getState();
  const placement = batch.writeBack?.placement ?? 'overwrite';
  const samples = batch.samples;
  const count = samples.length;
  if (!fm.isConnected() || soundsFolderId == null || !serial) {
    fm.setError(NOT_CONNECTED_TEXT);
    return 0;
  }
  if (samples.some((s) => s.originDeviceSerial && s.originDeviceSerial !== serial)) {
    notify({
      color: 'red',
      title: 'Device changed',
      message:
        'The connected device changed while the confirmation was open. Reload the samples from the original device and run the write-back again.',
      autoClose: 7000,
    });
    return 0;
  }
  const slots: SlotLookup = {
    nodeIdAt: (slot) => {
      const row = fm.rowOf(slot);
      return row && row.nodeId >= 0 ? row.nodeId : undefined;
    },
    isRom: (slot) => fm.isRomSlot(slot),
    range: slotRangeForModel(product),
  };
  let done = 0;
  let failure: string | null = null;
  const overrides: SlotOverride[] = [];
  fm.setError(null);
  run.setUpload({ current: 0, total: count, slot: 0, percent: 0, cancellable: true });
  try {
    // every origin slot is read from the device first: the slots that changed are named
    // before anything is written
    const planned =
      placement === 'overwrite'
        ? await planOverwriteTargets(samples, slots, (nodeId) => fm.ops().readSlotRecord(nodeId))
        : planFreeSlotTargets(samples, slots);
    const { targets, skips } = planned;
    for (const notice of writeBackSkipNotices(placement, skips, count, targets.length))
      notify(notice);
    if (targets.length === 0) return 0;

    const dropped: string[] = [];
    /** Slots that changed between the check and their write: left as they are. */
    const lateChanged: number[] = [];
    // every sample's sound and record first: what the device takes is checked before a write
    const sounds: Array<PlacedSound & { target: WriteBackTarget }> = [];
    for (const target of targets) {
      const { sample, slot } = target;
      let pcm: Uint8Array;
      try {
        pcm = extractPcm(sample.wavData);
      } catch {
        sessionLog(
          'warn',
          `[FileManager] Write-back sample for slot ${slot} has no PCM data, skipped`,
        );
        continue;
      }
      let soundParameters: SampleMetadata | null = null;
      if (placement === 'free_slots')
        soundParameters = (await readTngeMetadataNormalised(sample.wavData).catch(
          () => null,
        )) as SampleMetadata | null;
      const built = buildWriteBackMetadata({
        placement,
        core: {
          name: deviceSampleName(sample.sampleName).name,
          channels: sample.channels,
          samplerate: sample.sampleRate,
          format: sample.format,
        },
        product,
        slotMetadata: target.slotSettings,
        edits: placement === 'overwrite' ? sample.slotSettingEdits : null,
        soundParameters,
      });
      if (built.droppedPlaymode) dropped.push(built.droppedPlaymode);
      sounds.push({ target, name: sample.sampleName, slot, pcm, metadata: built.metadata });
    }
    const check = checkPlacedSounds(product, sounds);
    for (const [i, { target, slot, pcm }] of sounds.entries()) {
      if (run.isCancelled()) break;
      const metadata = check.records[i] as SampleMetadata;
      const progress = (sent: number, total: number) =>
        run.setUpload({
          current: i + 1,
          total: sounds.length,
          slot,
          percent: Math.round(((i + (total > 0 ? sent / total : 0)) / sounds.length) * 100),
          cancellable: true,
        });
      progress(0, 0);
      // written only over the sound the batch read (or into a slot still empty); what it
      // replaces goes to the recycle bin first, so a write-back never loses a sound
      let written;
      try {
        written = await fm.writeSlotSound(slot, target.seen ?? null, pcm, metadata, {
          onProgress: progress,
        });
      } catch (error) {
        if (!isSlotChangedError(error)) throw error;
        lateChanged.push(slot);
        continue;
      }
      if (written.status !== 'written') continue;
      done++;
      run.markRecent([slot]);
      fm.putRow({
        nodeId: written.nodeId,
        flags: 0,
        size: pcm.length,
        name: `${padSlot(slot)}.pcm`,
        isDirectory: false,
        slot,
        metadata: written.metadata ?? metadata,
        sampleName: metadata.name ?? '',
        cachedAt: Date.now(),
      });
      overrides.push({ slot, metadata, sampleName: metadata.name ?? '' });
    }
    if (lateChanged.length > 0)
      for (const notice of writeBackSkipNotices(
        placement,
        { ...noSkips(), changed: lateChanged.length, changedSlots: lateChanged },
        count,
        done,
      ))
        notify(notice);
    if (run.isCancelled())
      notify({
        color: 'yellow',
        title: 'Write-Back Stopped',
        message: `${done} of ${count} ${count === 1 ? 'sample' : 'samples'} written before you stopped it. The rest were not written.`,
        autoClose: 6000,
      });
    else
      for (const notice of writeBackDoneNotices(
        placement,
        done,
        count,
        dropped,
        lateChanged.length > 0,
      ))
        notify(notice);
    if (check.mended.length > 0) notify(mendedNotice(check.mended));
  } catch (error) {
    const text = errorText(error, '');
    sessionLog('error', `[FileManager] Write-back failed after ${done} of ${count}: ${text}`);
    failure = text || 'Write-back failed';
    notify(
      error instanceof DeviceValuesRefusal
        ? { color: 'red', title: 'Write-Back Not Started', message: text, autoClose: 8000 }
        : {
            color: 'red',
            title: 'Write-Back Failed',
            message: `Wrote ${done} of ${count} before error: ${text || 'Unknown error'}`,
            autoClose: 6000,
          },
    );
  } finally {
    if (done > 0) markSentToDevice();
    await fm.loadFiles(overrides).catch(() => undefined);
    // after the reload, which clears the page error
    if (failure) fm.setError(failure);
    run.setUpload(null);
  }
  return done;
}
