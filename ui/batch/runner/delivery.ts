// Delivering a finished run: one ZIP on the computer, a batch handed to the file manager for
// upload into slots, or a batch handed over to be written back to the slots it came from.
import { zipBytes, type PendingBatchUpload } from '../../core';
import { buildBatchTngeWav, statedRate } from '../pipeline/batchTnge';
import { encodeBatchWav } from '../pipeline/batchWav';
import { batchOutputFileName, baseName, chunkFileName, uniqueEntryNames } from '../pipeline/names';
import { BATCH_MAX_SAMPLE_SECONDS, splitIntoChunks } from '../pipeline/shaping';
import { buildWriteBackSample, type WriteBackSample } from '../pipeline/writeBack';
import {
  settingsForItem,
  type BatchAction,
  type BatchOutputMode,
  type BatchSettings,
  type WriteBackPlacement,
} from '../state/types';
import type { BatchNotice, BatchRunResult } from './types';

export type ZipSaveOutcome =
  { kind: 'saved'; path: string } | { kind: 'downloaded' } | { kind: 'cancelled' };

export interface DeliveryCallbacks {
  onDeviceUploadReady?: (results: BatchRunResult[]) => void;
  onDeviceWriteBackReady?: (samples: WriteBackSample[], placement: WriteBackPlacement) => void;
}

export interface DeliveryContext extends DeliveryCallbacks {
  read(): { outputMode: BatchOutputMode; globalSettings: BatchSettings };
  dispatch(action: BatchAction): void;
  notify(notice: BatchNotice): void;
  saveZip(bytes: Uint8Array, name: string): Promise<ZipSaveOutcome>;
}

export const batchZipName = (global: BatchSettings) =>
  `${global.presetName || 'batch_processed'}.zip`;

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

/** The archive's entries in run order; long results become plain 40-second chunks. */
export async function buildBatchZipEntries(
  results: readonly BatchRunResult[],
  global: BatchSettings,
): Promise<Array<{ name: string; data: Uint8Array }>> {
  const entries: Array<{ name: string; data: Uint8Array }> = [];
  for (const result of results) {
    const s = settingsForItem(result, global);
    const audio = result.processedBuffer;
    if (audio.duration > BATCH_MAX_SAMPLE_SECONDS) {
      const chunks = splitIntoChunks(audio, BATCH_MAX_SAMPLE_SECONDS);
      for (let i = 0; i < chunks.length; i++) {
        const chunkName = chunkFileName(
          result.filename,
          i,
          chunks.length,
          BATCH_MAX_SAMPLE_SECONDS,
          audio.duration,
        );
        entries.push({
          name: batchOutputFileName(chunkName, s.outputPrefix, s.outputSuffix),
          data: await encodeBatchWav(chunks[i], s.bitDepth),
        });
      }
    } else {
      entries.push({
        name: batchOutputFileName(result.filename, s.outputPrefix, s.outputSuffix),
        data: result.outputWav,
      });
    }
  }
  const names = uniqueEntryNames(entries.map((e) => e.name));
  return entries.map((entry, i) => ({ ...entry, name: names[i] }));
}

export function buildBatchZip(entries: ReadonlyArray<{ name: string; data: Uint8Array }>) {
  // WAV data hardly compresses; storing keeps the export fast.
  return zipBytes(entries.map(({ name, data }) => ({ name, data })));
}

/**
 * The batch handed to the file manager for upload. The device takes 16-bit sounds: a result
 * made at 24 bits is encoded again at 16 so that the stated format describes the bytes sent.
 */
export async function buildUploadBatch(
  results: readonly BatchRunResult[],
  global: BatchSettings,
): Promise<PendingBatchUpload> {
  const samples = [];
  for (const result of results) {
    const s = settingsForItem(result, global);
    const audio = result.processedBuffer;
    const wavData =
      s.bitDepth > 16
        ? buildBatchTngeWav(
            await encodeBatchWav(audio, 16),
            audio,
            { ...s, bitDepth: 16 },
            result.processedRoot,
          )
        : result.outputWav;
    samples.push({
      wavData,
      sampleName: baseName(result.filename),
      channels: audio.numberOfChannels,
      sampleRate: statedRate(s.sampleRate, s.octaveUp),
      format: 's16',
      bitDepth: 16,
    });
  }
  return { samples, presetName: global.presetName || 'Batch Processed' };
}

async function deliverZip(results: BatchRunResult[], ctx: DeliveryContext, global: BatchSettings) {
  const name = batchZipName(global);
  try {
    const entries = await buildBatchZipEntries(results, global);
    const zip = buildBatchZip(entries);
    const outcome = await ctx.saveZip(zip, name);
    // The files the archive holds: a long source split into chunks is several of them.
    const files = `${entries.length} ${plural(entries.length, 'file', 'files')}`;
    if (outcome.kind === 'cancelled') return;
    const message =
      outcome.kind === 'saved'
        ? `${files} saved to ${outcome.path.slice(outcome.path.lastIndexOf('/') + 1)}`
        : `${files} exported as ${name}`;
    ctx.notify({ title: 'Export Complete', message, color: 'green', autoClose: 4000 });
  } catch (error) {
    const reason = error instanceof Error && error.message ? error.message : String(error);
    ctx.notify({
      title: 'Export Failed',
      message: `${reason}. The processed files were not saved; run the export again.`,
      color: 'red',
      autoClose: false,
    });
  }
}

function deliverWriteBack(results: BatchRunResult[], ctx: DeliveryContext) {
  const { outputMode, globalSettings } = ctx.read();
  const placement = outputMode.writeBackPlacement ?? 'free_slots';
  const samples: WriteBackSample[] = [];
  const tooLong: string[] = [];
  let imported = 0;
  for (const result of results) {
    if (!result.deviceOrigin) {
      imported++;
      continue;
    }
    const s = settingsForItem(result, globalSettings);
    const seconds = result.processedBuffer.duration / (s.octaveUp ? 2 : 1);
    if (seconds > BATCH_MAX_SAMPLE_SECONDS) {
      tooLong.push(result.filename);
      continue;
    }
    samples.push(
      buildWriteBackSample(
        {
          filename: result.filename,
          processedBuffer: result.processedBuffer,
          deviceOrigin: result.deviceOrigin,
          editedSlotSettings: result.editedSlotSettings,
          processedRoot: result.processedRoot,
        },
        s,
        placement,
      ),
    );
  }
  if (tooLong.length > 0) {
    const n = tooLong.length;
    const names = tooLong.slice(0, 3).join(', ') + (n > 3 ? '…' : '');
    ctx.notify({
      title: 'Samples too long to write back',
      message: `${n} ${plural(n, 'sample exceeds', 'samples exceed')} the 40s device limit after processing (${names}). Use the trim or pitch-up long-sample handling, or export as ZIP.`,
      color: 'yellow',
      autoClose: 8000,
    });
  }
  if (imported > 0) {
    const m = samples.length;
    ctx.notify({
      title: 'Some files not written back',
      message: `${imported} imported ${plural(imported, 'file', 'files')} cannot be written back (only samples loaded from the device can). ${m} device ${plural(m, 'sample', 'samples')} will be written.`,
      color: 'yellow',
      autoClose: 6000,
    });
  }
  if (samples.length > 0) ctx.onDeviceWriteBackReady?.(samples, placement);
  else if (tooLong.length === 0) {
    ctx.notify({
      title: 'Nothing to write back',
      message: 'None of the processed samples came from a device slot.',
      color: 'gray',
      autoClose: 4000,
    });
  }
}

export async function deliverBatchResults(
  results: BatchRunResult[],
  ctx: DeliveryContext,
): Promise<void> {
  if (results.length === 0) return;
  const { outputMode, globalSettings } = ctx.read();
  try {
    if (outputMode.type === 'export_zip') await deliverZip(results, ctx, globalSettings);
    else if (outputMode.type === 'upload_device') ctx.onDeviceUploadReady?.(results);
    else deliverWriteBack(results, ctx);
  } finally {
    ctx.dispatch({ type: 'CLEAR_PROCESSED_DATA' });
  }
}
