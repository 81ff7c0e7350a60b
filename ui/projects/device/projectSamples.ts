// Gathers the samples a project's pads play: from the downloaded-sample cache first, then
// by downloading what is missing, each turned into a device WAV for the library.
import {
  buildDeviceSampleWav,
  deviceMetadataToWavOptions,
  type DeviceSoundMetadata,
} from '../../audio';
import { getSampleDataBatch, setSampleData, type SampleMetadata } from '../../device';
import type { LibrarySample } from '../library/libraryTypes';
import {
  messageOf,
  projectLog,
  type ProjectDeviceConnection,
  type SoundListing,
} from './projectDeviceConnection';

function toLibrarySample(
  soundId: number,
  pcm: Uint8Array,
  metadata: SampleMetadata | null,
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
    };
  } catch (error) {
    projectLog('warn', `WAV conversion failed for soundId=${soundId}: ${messageOf(error)}`);
    return null;
  }
}

async function downloadSample(
  soundId: number,
  nodeId: number,
  serial: string | null,
  connection: ProjectDeviceConnection,
  listing: SoundListing,
): Promise<LibrarySample | null> {
  try {
    const { data } = await connection.downloadFile(nodeId);
    let metadata: SampleMetadata | null = null;
    try {
      metadata = (await connection.getFileMetadata?.(nodeId)) ?? null;
    } catch (error) {
      projectLog('warn', `Metadata fetch failed for soundId=${soundId}: ${messageOf(error)}`);
    }
    const sample = toLibrarySample(soundId, data, metadata, listing);
    if (serial) {
      const crc = typeof metadata?.crc === 'number' ? metadata.crc : null;
      await setSampleData(serial, soundId, nodeId, data, metadata, crc).catch(() => undefined);
    }
    return sample;
  } catch (error) {
    projectLog('warn', `On-demand download failed for soundId=${soundId}: ${messageOf(error)}`);
    return null;
  }
}

/** The samples of these sound ids that could be found; the others are left out. */
export async function buildProjectSamples(
  soundIds: readonly number[],
  serial: string | null,
  listing: SoundListing,
  connection: ProjectDeviceConnection,
): Promise<LibrarySample[]> {
  const cached =
    soundIds.length > 0 && serial ? await getSampleDataBatch(serial, [...soundIds]) : new Map();
  if (cached.size < soundIds.length && serial) {
    projectLog(
      'info',
      `Sample data cache miss: requested=${soundIds.length}, found=${cached.size}`,
    );
  }
  const found = new Map<number, LibrarySample>();
  for (const [soundId, row] of cached) {
    const sample = toLibrarySample(soundId, row.data, row.metadata ?? null, listing);
    if (sample) found.set(soundId, sample);
  }
  if (connection.getFileMetadata) {
    const missing = soundIds.filter((id) => !found.has(id) && listing.nodeIds.has(id));
    if (missing.length > 0) {
      projectLog('info', `On-demand download: ${missing.length} missing samples`);
      let ok = 0;
      for (const soundId of missing) {
        const sample = await downloadSample(
          soundId,
          listing.nodeIds.get(soundId)!,
          serial,
          connection,
          listing,
        );
        if (sample) {
          found.set(soundId, sample);
          ok++;
        }
      }
      projectLog('info', `On-demand download complete: ${ok}/${missing.length} succeeded`);
    }
  }
  return soundIds.filter((id) => found.has(id)).map((id) => found.get(id)!);
}
