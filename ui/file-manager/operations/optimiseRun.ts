// The optimise run: each selected slot's sound read against the device checksum, rewritten at
// the chosen rate and channels when that saves bytes, and a summary of what changed.
import { appAnalytics, errorText, sessionLog } from '../../core';
import {
  deviceSound,
  isDeviceBusyError,
  readVerifiedSound,
  sameSound,
  slotChangedText,
  slotRecordOf,
  type CachedFileEntry,
  type SampleMetadata,
} from '../../device';
import { LIST_READ_SINCE, padSlot, seenRecord, slotDisplayName } from '../model/slotModel';
import {
  isLoopOrMultiRegion,
  isTransportFailure,
  optimisePcm,
  planOptimisation,
  type OptimisationOptions,
} from './optimise';
import { pickCarriedMetadata } from './slotOperations';
import { type SlotWorkCore } from './slotWorkCore';
import { optimiseSummary, type OptimiseResult } from './slotWorkNotices';

const TRANSPORT_FAILURE = 'Device transport failure.';

/** A slot to optimise with what its rewrite needs. */
interface OptimiseTarget {
  row: CachedFileEntry;
  slot: number;
  serial: string;
  soundsFolderId: number;
  options: OptimisationOptions;
}

/** One slot's outcome; `stop` ends the run for the slots after it (the device went away). */
type SlotOutcome = { result: OptimiseResult; stop?: string };

/** Optimises the slots one by one and reports a summary; returns the per-slot results. */
export async function optimise(
  work: SlotWorkCore,
  slots: number[],
  options: OptimisationOptions,
): Promise<OptimiseResult[]> {
  const { fm, deps } = work;
  const results: OptimiseResult[] = [];
  if (work.getState().optimising !== null) {
    deps.notify({
      color: 'yellow',
      title: 'Already optimising',
      message: 'Wait for the current optimise pass to finish before starting another.',
      autoClose: 4000,
    });
    return results;
  }
  if (work.busy) {
    fm.setError(work.refusal());
    return results;
  }
  const { serial, soundsFolderId } = fm.getState();
  work.set({ optimising: slots[0] ?? null });
  fm.setError(null);
  let stopReason: string | null = null;
  const failed = (slot: number, reason: string): OptimiseResult => ({
    slot,
    status: 'failed',
    bytesSaved: 0,
    reason,
  });
  try {
    await work.paused(() =>
      work.hold('the optimise pass', async () => {
        for (const slot of slots) {
          if (!serial || soundsFolderId == null) {
            results.push(failed(slot, 'Device not ready.'));
            continue;
          }
          if (stopReason) {
            results.push(failed(slot, stopReason));
            continue;
          }
          if (!fm.isConnected()) {
            stopReason = 'Device disconnected.';
            results.push(failed(slot, stopReason));
            continue;
          }
          const row = fm.rowOf(slot);
          if (!row) {
            results.push(failed(slot, 'Slot is empty.'));
            continue;
          }
          const outcome = await optimiseShown(work, { row, slot, serial, soundsFolderId, options });
          results.push(outcome.result);
          if (outcome.stop) stopReason = outcome.stop;
        }
      }),
    );
  } catch (error) {
    if (!isDeviceBusyError(error)) throw error;
    fm.setError(error.message);
    return results;
  } finally {
    work.set({ optimising: null });
    fm.scheduleCacheSave();
  }
  for (const notice of optimiseSummary(results)) deps.notify(notice);
  return results;
}

/** Optimises one slot with a notice naming it while it runs. */
async function optimiseShown(work: SlotWorkCore, target: OptimiseTarget): Promise<SlotOutcome> {
  const { row, slot } = target;
  if (work.fm.isRomSlot(slot))
    return skipped(slot, 'Factory ROM content cannot be rewritten on this device.');
  work.set({ optimising: slot });
  const noticeId = `file-manager-optimise-${slot}`;
  work.deps.notify({
    id: noticeId,
    color: 'blue',
    title: `Optimising slot ${slot}`,
    message: slotDisplayName(row, `Slot ${slot}`),
    loading: true,
    closable: false,
    autoClose: false,
  });
  try {
    return await optimiseSlot(work, target);
  } catch (error) {
    void appAnalytics.trackError('optimise_failed', 'file_manager', {
      message: errorText(error, ''),
    });
    return failedAt(slot, errorText(error, 'Optimisation failed.'));
  } finally {
    work.deps.dismiss?.(noticeId);
  }
}

const skipped = (slot: number, reason?: string): SlotOutcome => ({
  result: { slot, status: 'skipped', bytesSaved: 0, reason },
});
const failedAt = (slot: number, reason: string, error?: unknown): SlotOutcome => ({
  result: { slot, status: 'failed', bytesSaved: 0, reason },
  stop: error !== undefined && isTransportFailure(error) ? TRANSPORT_FAILURE : undefined,
});

async function optimiseSlot(
  work: SlotWorkCore,
  { row, slot, soundsFolderId, options }: OptimiseTarget,
): Promise<SlotOutcome> {
  const ops = work.fm.ops();
  let metadata: SampleMetadata | null;
  try {
    metadata = await ops.getFileMetadata(row.nodeId);
  } catch (error) {
    return failedAt(
      slot,
      `Could not read device metadata: ${errorText(error, 'unknown error')}`,
      error,
    );
  }
  if (!metadata) return skipped(slot, 'Slot is no longer on the device.');
  // a take recorded over the one the list showed is not optimised in its place
  const seen = seenRecord(row);
  if (seen && seen.crc !== null && !sameSound(seen, slotRecordOf(metadata, seen.size)))
    return skipped(
      slot,
      slotChangedText({
        slot,
        action: 'optimised',
        since: LIST_READ_SINCE,
        kept: false,
        current: metadata,
      }),
    );
  if (isLoopOrMultiRegion(metadata)) return skipped(slot, 'Multisample / looped sample.');
  const listed = row.metadata ?? {};
  const channels = Number(metadata.channels ?? listed.channels ?? 1);
  const sampleRate = Number(metadata.samplerate ?? listed.samplerate ?? 0);
  const format = String(metadata.format ?? listed.format ?? 's16');
  if (!(sampleRate > 0)) return skipped(slot, 'Sample rate is unknown.');
  const plan = planOptimisation({ channels, sampleRate, format }, options);
  if (!plan || plan.alreadyOptimal) return skipped(slot);
  let data: Uint8Array;
  try {
    // checked against the record just read: a damaged download is read again, never optimised
    const sound = await readVerifiedSound(deviceSound(ops, row.nodeId), {
      slot,
      known: metadata,
      label: () => slotDisplayName(row, `Slot ${slot}`),
      outcome: 'It was left as it was.',
      logTag: 'FileManager',
    });
    data = sound.data;
  } catch (error) {
    return failedAt(slot, `Download failed: ${errorText(error, 'unknown error')}`, error);
  }
  if (data.length === 0) return failedAt(slot, 'Could not download the original sample.');
  const outcome = await optimisePcm({ data, channels, sampleRate, format }, options);
  if (!outcome.changed) return skipped(slot);
  const carried: SampleMetadata = {
    ...pickCarriedMetadata(metadata),
    channels: outcome.channels,
    samplerate: outcome.sampleRate,
    format: outcome.format,
  };
  let nodeId: number;
  try {
    // over the sound just read; the original goes to the recycle bin first
    const written = await ops.writeSound({
      slot,
      seen: slotRecordOf(metadata, data.length),
      nodeId: row.nodeId,
      bytes: outcome.data,
      name: `${padSlot(slot)}.pcm`,
      metadata: carried,
      folder: soundsFolderId,
      label: slotDisplayName(row) || undefined,
      since: 'since it was read for optimising',
      have: data,
    });
    if (written.status !== 'written') return skipped(slot);
    nodeId = written.nodeId;
  } catch (error) {
    return failedAt(slot, errorText(error, 'Upload failed.'), error);
  }
  work.fm.putRow({ ...row, nodeId, size: outcome.data.length, metadata: carried });
  sessionLog(
    'info',
    `[FileManager] Optimised slot ${slot}: ${outcome.originalBytes} -> ${outcome.optimisedBytes} bytes`,
  );
  return { result: { slot, status: 'changed', bytesSaved: outcome.bytesSaved } };
}
