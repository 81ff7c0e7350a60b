// Gathers the sounds a project's pads play, each checked against the checksum the device
// reports for it: a cached copy when it matches, else a download that must match (read again
// on a mismatch). The library pull turns them into device WAVs; the project viewer plays them.
import {
  buildDeviceSampleWav,
  deviceMetadataToWavOptions,
  type DeviceSoundMetadata,
} from '../../audio';
import { errorText, matchesDeviceChecksum } from '../../core';
import {
  deviceSound,
  getSampleDataBatch,
  readVerifiedSound,
  setSampleData,
  SoundChecksumError,
  type SampleDataRow,
  type SampleMetadata,
} from '../../device';
import {
  projectLog,
  type ProjectDeviceConnection,
  type SoundListing,
} from './projectDeviceConnection';
import type { LibrarySample } from './librarySample';

export interface ProjectSound {
  data: Uint8Array;
  metadata: SampleMetadata | null;
  /** The checksum recorded on the device these bytes matched; null when none checked them. */
  checkedChecksum: number | null;
}

export interface ProjectSoundReads {
  sounds: Map<number, ProjectSound>;
  /** Sounds that never matched the device's checksum, each error naming its sound. */
  notWhole: SoundChecksumError[];
  /** How many of the sounds the sample cache held a copy of (matching or not). */
  cacheHits: number;
  /** How many sounds were downloaded, and how many of those downloads failed. */
  downloads: { started: number; failed: number };
}

export interface ProjectSoundReadOptions {
  /** Said in a sound's error when it never reads back whole ("Nothing was saved..."). */
  outcome?: string;
  /** Before each sound read from the device (the caller may stop here by throwing). */
  beforeDeviceRead?: () => void;
  /**
   * Before each download: how many have started and how many are expected (the sounds without
   * a cached copy, more when a cached copy turns out not to match).
   */
  onDownload?: (started: number, expected: number) => void;
  names?: ReadonlyMap<number, string>;
  /** A sound the device refused, or never gave whole: it is left out. */
  onReadFailed?: (soundId: number, error: unknown) => void;
}

/** A cached copy the device listing does not know: usable only when intact under its checksum. */
const intact = (row: SampleDataRow) =>
  row.checksum === null ||
  row.checksum === undefined ||
  matchesDeviceChecksum(row.data, row.checksum);

/**
 * The project's sounds by id. A sound the device lists is read through `readVerifiedSound`
 * (its record first, then the cached copy if it matches, else a checked download, which then
 * goes into the cache); one it does not list, or any sound when the connection cannot read
 * records, comes only from an intact cached copy. A sound the device refuses, or that never
 * matches its checksum, is left out and told to `onReadFailed`; the second kind is also
 * reported in `notWhole`.
 */
export async function readProjectSounds(
  soundIds: readonly number[],
  serial: string | null,
  nodeIds: ReadonlyMap<number, number>,
  connection: ProjectDeviceConnection,
  options: ProjectSoundReadOptions = {},
): Promise<ProjectSoundReads> {
  const cached =
    soundIds.length > 0 && serial ? await getSampleDataBatch(serial, [...soundIds]) : new Map();
  const reads: ProjectSoundReads = {
    sounds: new Map(),
    notWhole: [],
    cacheHits: cached.size,
    downloads: { started: 0, failed: 0 },
  };
  const getFileMetadata = connection.getFileMetadata?.bind(connection);
  const fromDevice = soundIds.filter((id) => getFileMetadata && nodeIds.has(id));
  const listed = new Set(fromDevice);
  for (const id of soundIds) {
    const row = cached.get(id) as SampleDataRow | undefined;
    if (!listed.has(id) && row && intact(row))
      reads.sounds.set(id, {
        data: row.data,
        metadata: row.metadata ?? null,
        checkedChecksum: typeof row.checksum === 'number' ? row.checksum : null,
      });
  }
  let expected = fromDevice.filter((id) => !cached.has(id)).length;
  const { downloads } = reads;
  for (const id of fromDevice) {
    options.beforeDeviceRead?.();
    const nodeId = nodeIds.get(id) as number;
    let downloading = false;
    try {
      const sound = await readVerifiedSound(
        deviceSound(
          { getFileMetadata: getFileMetadata!, downloadFile: (n) => connection.downloadFile(n) },
          nodeId,
        ),
        {
          slot: id,
          label: (metadata) =>
            (typeof metadata?.name === 'string' && metadata.name) ||
            options.names?.get(id) ||
            `Sound ${id}`,
          kept: async () => (cached.get(id) as SampleDataRow | undefined)?.data,
          onStep: ({ source, attempt }) => {
            if (source !== 'download' || attempt > 1) return;
            downloading = true;
            downloads.started++;
            expected = Math.max(expected, downloads.started);
            options.onDownload?.(downloads.started, expected);
          },
          outcome: options.outcome,
          logTag: 'ProjectDevice',
        },
      );
      reads.sounds.set(id, {
        data: sound.data,
        metadata: sound.metadata,
        checkedChecksum: sound.crc,
      });
      if (serial && !sound.fromKept)
        await setSampleData(serial, id, nodeId, sound.data, sound.metadata, sound.crc).catch(
          () => undefined,
        );
    } catch (error) {
      if (downloading) downloads.failed++;
      if (error instanceof SoundChecksumError) reads.notWhole.push(error);
      options.onReadFailed?.(id, error);
    }
  }
  return reads;
}

function toLibrarySample(
  soundId: number,
  { data: pcm, metadata, checkedChecksum }: ProjectSound,
  listing: SoundListing,
): LibrarySample | null {
  try {
    const wavData = buildDeviceSampleWav(
      pcm,
      deviceMetadataToWavOptions(metadata as DeviceSoundMetadata | null),
    );
    const name =
      (typeof metadata?.name === 'string' && metadata.name) || listing.names.get(soundId);
    return {
      soundId,
      wavData,
      ...(name ? { name } : {}),
      ...(metadata ? { metadata: { ...metadata } } : {}),
      ...(checkedChecksum !== null ? { checkedChecksum: checkedChecksum >>> 0 } : {}),
    };
  } catch (error) {
    projectLog('warn', `WAV conversion failed for soundId=${soundId}: ${errorText(error)}`);
    return null;
  }
}

/**
 * The library samples of these sound ids that could be read; the others are left out. A sound
 * that never matches the device's checksum fails the whole call with its error (`outcome`
 * says what was left unsaved), so no library record keeps a damaged sound.
 */
export async function buildProjectSamples(
  soundIds: readonly number[],
  serial: string | null,
  listing: SoundListing,
  connection: ProjectDeviceConnection,
  outcome = 'Nothing was saved to the library.',
): Promise<LibrarySample[]> {
  const reads = await readProjectSounds(soundIds, serial, listing.nodeIds, connection, {
    outcome,
    names: listing.names,
    onDownload: (started, expected) => {
      if (started === 1) projectLog('info', `On-demand download: ${expected} missing samples`);
    },
    onReadFailed: (soundId, error) =>
      projectLog('warn', `On-demand download failed for soundId=${soundId}: ${errorText(error)}`),
  });
  if (serial && reads.cacheHits < soundIds.length)
    projectLog(
      'info',
      `Sample data cache miss: requested=${soundIds.length}, found=${reads.cacheHits}`,
    );
  const { started, failed } = reads.downloads;
  if (started > 0)
    projectLog('info', `On-demand download complete: ${started - failed}/${started} succeeded`);
  if (reads.notWhole.length > 0) throw reads.notWhole[0];
  const found = new Map<number, LibrarySample>();
  for (const [soundId, sound] of reads.sounds) {
    const sample = toLibrarySample(soundId, sound, listing);
    if (sample) found.set(soundId, sample);
  }
  return soundIds.filter((id) => found.has(id)).map((id) => found.get(id)!);
}
