// The single-project backup (".ppak") that "Export as Backup" and set backups write: the
// backup layout of a device project backup (meta record, manifest with every sample's device
// metadata, the project archive as slot 01, every library sample as a WAV named by its sound
// id, the sounds it lacks listed without a file), so that Backup & Restore restores it and the
// library re-imports it with its metadata. It carries the checksums recorded on the device that
// the library checked the project and its sounds against, and lists the rest as not checked:
// it never computes a checksum of its own, which would vouch for what nothing checked.
import { APP_VERSION, zipBytes, type ZipEntry } from '../../core';
import { isSampleSlot, type SampleMetadata } from '../../device';
import type { LibraryProject } from '../../library';
import { soundPayload, type LibrarySample } from '../../project-codec';

/** Folder separators would put the sound in a sub-folder, where re-import no longer finds it. */
function ppakSoundName(name: string | undefined, soundId: number): string {
  const cleaned = (name ?? '').replace(/[/\\]/g, '').trim();
  return cleaned || `Sound ${soundId}`;
}

const json = (value: unknown) => new TextEncoder().encode(JSON.stringify(value, null, 2));

/**
 * The sample's device metadata with its name, and as "crc" the device's checksum the library
 * checked it against (none when nothing did: a "crc" kept from elsewhere vouches for nothing).
 */
function manifestMetadata(sample: LibrarySample): SampleMetadata | null {
  const kept: SampleMetadata = { ...sample.metadata };
  delete kept.crc;
  if (sample.checkedChecksum !== undefined) kept.crc = sample.checkedChecksum;
  const withName = sample.name ? { ...kept, name: sample.name } : kept;
  return Object.keys(withName).length > 0 ? withName : null;
}

export function buildProjectPpak(
  record: Pick<LibraryProject, 'tarData' | 'samples'> &
    Partial<Pick<LibraryProject, 'sourceDeviceModel' | 'missingSounds' | 'checkedChecksum'>>,
  now = new Date(),
): Uint8Array {
  const model = record.sourceDeviceModel ?? 'Unknown';
  const sounds: ZipEntry[] = [];
  const entries: Array<Record<string, unknown>> = [];
  const used = new Set<string>();
  const unchecked: number[] = [];
  let totalSampleSize = 0;
  for (const sample of record.samples ?? []) {
    const filename = `${sample.soundId} ${ppakSoundName(sample.name, sample.soundId)}.wav`;
    if (used.has(filename)) continue;
    used.add(filename);
    // counted as every reader of the backup counts it
    const size = soundPayload(sample.wavData).pcm.length;
    totalSampleSize += size;
    sounds.push({ name: `/sounds/${filename}`, data: sample.wavData });
    if (sample.checkedChecksum === undefined) unchecked.push(sample.soundId);
    entries.push({
      slot: sample.soundId,
      filename,
      name: sample.name || `Sound ${sample.soundId}`,
      size,
      metadata: manifestMetadata(sample),
    });
  }
  // Sounds the project lacked when it came into the library stay listed without a file, so a
  // restore or a later import says they are missing instead of letting the pads play whatever
  // holds that slot.
  const held = new Set(entries.map((e) => e.slot));
  for (const slot of record.missingSounds ?? []) {
    if (held.has(slot) || !isSampleSlot(slot)) continue;
    held.add(slot);
    unchecked.push(slot);
    entries.push({
      slot,
      filename: `${slot} ${ppakSoundName(undefined, slot)}.wav`,
      name: `Sound ${slot}`,
      size: 0,
      metadata: null,
    });
  }
  const meta = {
    info: 'teenage engineering - pak file',
    pak_version: 1,
    pak_type: 'user',
    pak_release: '1.2.0',
    device_name: model,
    device_sku: 'unknown',
    device_version: '1.0.0',
    generated_at: now.toISOString(),
    author: 'computer',
  };
  const manifest = {
    version: '1.0.0',
    deviceModel: model,
    deviceSerial: 'Unknown',
    timestamp: now.toISOString(),
    type: 'project',
    projectId: '01',
    sounds: entries,
    appVersion: APP_VERSION,
    totalSampleSize,
    projects: ['01'],
    // the project is checked against this before a restore writes it
    ...(record.checkedChecksum !== undefined
      ? { projectChecksums: { '01': record.checkedChecksum } }
      : {}),
    unchecked: {
      sounds: unchecked,
      projects: record.checkedChecksum === undefined ? ['01'] : [],
    },
  };
  return zipBytes(
    [
      { name: '/meta.json', data: json(meta) },
      { name: '/manifest.json', data: json(manifest) },
      { name: '/projects/P01.tar', data: record.tarData },
      ...sounds,
    ],
    { modifiedAt: now.getTime() },
  );
}
