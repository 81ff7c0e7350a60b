// Reading one device sample for a backup or the samples export: the listed three-digit ".pcm"
// files only, a cached copy only when its bytes match the device's checksum, else a download
// that must match it too (read again a few times when it does not) and then refreshes the cache.
import { sessionLog } from '../../core';
import {
  deviceSound,
  getSampleData,
  readVerifiedSound,
  setSampleData,
  SoundChecksumError,
  type DeviceFileEntry,
} from '../../device';
import type { BackupSampleInput } from '../../project-codec';
import {
  stopIfCancelled,
  type BackupConnection,
  type DeviceWorkControl,
  type ProgressSink,
} from './backupConnection';

export const DEVICE_SAMPLE_FILE = /^(\d{3})\.pcm$/i;

export function pcmFiles(listing: DeviceFileEntry[]): DeviceFileEntry[] {
  return listing.filter((e) => !e.isDirectory && e.name.toLowerCase().endsWith('.pcm'));
}

/** The listed sample files by slot; other names are logged under `logTag` and left out. */
export function sampleFilesBySlot(
  listing: DeviceFileEntry[],
  logTag: string,
): Array<{ slot: number; entry: DeviceFileEntry }> {
  const out: Array<{ slot: number; entry: DeviceFileEntry }> = [];
  for (const entry of pcmFiles(listing)) {
    const match = DEVICE_SAMPLE_FILE.exec(entry.name);
    if (!match) {
      sessionLog('info', `[${logTag}] Skipping file with invalid name: ${entry.name}`);
      continue;
    }
    out.push({ slot: Number(match[1]), entry });
  }
  return out;
}

export function sampleLabel(entry: DeviceFileEntry, slot: number, name: unknown): string {
  return (
    (typeof name === 'string' && name) ||
    entry.name
      .replace(/^\d{3}/, '')
      .replace(/\.pcm$/i, '')
      .trim() ||
    `Slot ${slot}`
  );
}

/**
 * The device's metadata is always read first: its "crc" is what decides whether cached or
 * downloaded bytes are this very sound. A cache row that only matches in size may be an older
 * sound of the same length, and a backup must hold what the device holds. A download that does
 * not match is read again, metadata included (the sound may have changed between the two
 * reads), up to `SOUND_READ_ATTEMPTS` times; then `SoundChecksumError`. A sound without a
 * readable "crc" cannot be checked and is taken as downloaded.
 */
export async function readDeviceSample(
  connection: BackupConnection,
  serial: string,
  slot: number,
  entry: DeviceFileEntry,
  control: DeviceWorkControl | undefined,
  announce: (message: string) => void,
  alwaysSayDownloading = false,
): Promise<BackupSampleInput> {
  const device = deviceSound(connection, entry.nodeId);
  const sound = await readVerifiedSound(
    {
      // a refused settings read keeps the sound in the backup without its settings (named)
      readMetadata: () => device.readMetadata().catch(() => null),
      download: device.download,
    },
    {
      slot,
      label: (metadata) => sampleLabel(entry, slot, metadata?.name),
      kept: async () => (await getSampleData(serial, slot, { expectedSize: entry.size }))?.data,
      beforeRequest: () => stopIfCancelled(control),
      onStep: ({ source, attempt, label }) =>
        announce(
          source === 'kept' && !alwaysSayDownloading
            ? `Using cached ${label}...`
            : attempt === 1
              ? `Downloading ${label}...`
              : `Downloading ${label} again...`,
        ),
      logTag: 'BackupOps',
    },
  );
  if (!sound.fromKept) {
    try {
      await setSampleData(serial, slot, entry.nodeId, sound.data, sound.metadata, sound.crc);
    } catch {
      // The cache only saves time later; the backup holds the downloaded bytes either way.
    }
  }
  return { slot, filename: entry.name, data: sound.data, metadata: sound.metadata };
}

export interface SampleReadStep {
  message: string;
  index: number;
  bytesProcessed: number;
}

export interface SampleReadFailures {
  /** Slots whose bytes could not be read: the backup goes on without them. */
  unread: number[];
  /** Slots whose settings record could not be read: the sound is kept without it. */
  withoutSettings: number[];
  /** Of `unread`, the slots whose bytes were read but never matched the device's checksum. */
  mismatched?: number[];
}

/**
 * Reads the listed samples one after another, telling `announce` about each. Without `failures`
 * the first failed read fails the whole read; with it, a failed sound is noted there and the
 * others are still read, so a backup keeps everything the device could give.
 */
export async function readDeviceSamples(
  connection: BackupConnection,
  serial: string,
  files: Array<{ slot: number; entry: DeviceFileEntry }>,
  control: DeviceWorkControl | undefined,
  announce: (step: SampleReadStep) => void,
  alwaysSayDownloading = false,
  failures?: SampleReadFailures,
): Promise<BackupSampleInput[]> {
  const samples: BackupSampleInput[] = [];
  let bytesProcessed = 0;
  for (const [index, { slot, entry }] of files.entries()) {
    bytesProcessed += entry.size;
    let sample: BackupSampleInput;
    try {
      sample = await readDeviceSample(
        connection,
        serial,
        slot,
        entry,
        control,
        (message) => announce({ message, index, bytesProcessed: bytesProcessed - entry.size }),
        alwaysSayDownloading,
      );
    } catch (error) {
      stopIfCancelled(control);
      if (!failures) throw error;
      sessionLog('warn', `[BackupOps] Could not read the sound in slot ${slot}: ${String(error)}`);
      failures.unread.push(slot);
      if (error instanceof SoundChecksumError) failures.mismatched?.push(slot);
      continue;
    }
    // Every sound on the device has a settings record; none means the read was refused.
    if (failures && sample.metadata === null) failures.withoutSettings.push(slot);
    samples.push(sample);
  }
  return samples;
}

/**
 * Announces "Preparing n samples..." and reads them with byte progress, every message under
 * `prefix`: the sample step of the full backup and of the samples export.
 */
export async function readSamplesWithProgress(
  connection: BackupConnection,
  serial: string,
  files: Array<{ slot: number; entry: DeviceFileEntry }>,
  control: DeviceWorkControl | undefined,
  report: ProgressSink,
  options: { prefix: string; alwaysSayDownloading: boolean; failures?: SampleReadFailures },
): Promise<BackupSampleInput[]> {
  const totalBytes = files.reduce((sum, f) => sum + f.entry.size, 0);
  const totalItems = files.length;
  report({
    phase: 'downloading',
    message: `${options.prefix}Preparing ${files.length} samples...`,
    currentItem: 0,
    totalItems,
    bytesProcessed: 0,
    totalBytes,
  });
  return readDeviceSamples(
    connection,
    serial,
    files,
    control,
    (step) =>
      report({
        phase: 'downloading',
        message: `${options.prefix}${step.message}`,
        currentItem: step.index + 1,
        totalItems,
        bytesProcessed: step.bytesProcessed,
        totalBytes,
      }),
    options.alwaysSayDownloading,
    options.failures,
  );
}
