// The backup archive's writer (".pak" whole device, ".ppak" one project), the plain samples
// export and the file-name rules. Every manifest it writes says what was not checked against
// a checksum recorded on the device (`unchecked`), so no reader takes such a sound or project
// for a checked one.
import { buildDeviceSampleWav, deviceRecordWavOptions } from '../../audio';
import { APP_VERSION, crc32, errorText, sessionLog, zipBytes, type ZipEntry } from '../../core';
import {
  BACKUP_ZIP_LEVEL,
  type BackupManifest,
  type BackupMeta,
  type BackupSampleInput,
  type BackupSoundEntry,
  type CreateBackupOptions,
} from './backupTypes';
import { backupSampleFileName, backupSampleName, cleanFileNamePart, utcDate } from './sampleNames';

const json = (value: unknown) => new TextEncoder().encode(JSON.stringify(value, null, 2));

function soundMember(sample: BackupSampleInput): {
  entry: BackupSoundEntry;
  filename: string;
  wav: Uint8Array;
} {
  const name = backupSampleName(sample.filename, sample.metadata);
  const filename = backupSampleFileName(sample.slot, name);
  return {
    filename,
    entry: {
      slot: sample.slot,
      filename,
      name: name || sample.filename,
      size: sample.data.length,
      metadata: sample.metadata,
    },
    // The WAV carries the sound's whole device record, so it restores even without the manifest.
    wav: buildDeviceSampleWav(sample.data, deviceRecordWavOptions(sample.metadata)),
  };
}

export async function createBackupArchive(
  options: CreateBackupOptions,
  onProgress?: (percent: number) => void,
): Promise<Blob> {
  const tars = options.projectTars ?? new Map<string, Uint8Array>();
  const totalSampleSize = options.samples.reduce((sum, s) => sum + s.data.length, 0);
  sessionLog(
    'info',
    `[Backup] Creating ${options.type} backup: ${options.samples.length} samples, ${tars.size} projects, ${totalSampleSize} bytes`,
  );
  const meta: BackupMeta = {
    info: 'teenage engineering - pak file',
    pak_version: 1,
    pak_type: 'user',
    pak_release: '1.2.0',
    device_name: options.deviceModel,
    device_sku: options.deviceSku || 'unknown',
    device_version: options.deviceVersion || '1.0.0',
    generated_at: new Date().toISOString(),
    author: 'computer',
  };
  const sounds = options.samples.map(soundMember);
  // A sound the device gave no checksum for (or no record at all) was never checked.
  const uncheckedSounds = options.samples
    .filter((sample) => typeof sample.metadata?.crc !== 'number')
    .map((sample) => sample.slot);
  const manifest: BackupManifest = {
    version: '1.0.0',
    deviceModel: options.deviceModel,
    deviceSerial: options.deviceSerial,
    timestamp: new Date().toISOString(),
    type: options.type,
    ...(options.projectId !== undefined ? { projectId: options.projectId } : {}),
    sounds: sounds.map((s) => s.entry),
    appVersion: APP_VERSION,
    totalSampleSize,
    ...(tars.size > 0
      ? {
          projects: [...tars.keys()],
          projectChecksums: Object.fromEntries([...tars].map(([id, tar]) => [id, crc32(tar)])),
        }
      : {}),
    ...(options.partial ? { partial: options.partial } : {}),
    unchecked: { sounds: uncheckedSounds, projects: [] },
  };
  const members: ZipEntry[] = [
    { name: '/meta.json', data: json(meta) },
    { name: '/manifest.json', data: json(manifest) },
    ...sounds.map((s) => ({ name: `/sounds/${s.filename}`, data: s.wav })),
    ...[...tars].map(([id, tar]) => ({ name: `/projects/P${id}.tar`, data: tar })),
  ];
  let zip: Uint8Array;
  try {
    zip = zipBytes(members, { level: BACKUP_ZIP_LEVEL, onProgress });
  } catch (error) {
    sessionLog(
      'error',
      `[Backup] ZIP archive creation failed: ${errorText(error, 'unknown error')}`,
    );
    throw error;
  }
  sessionLog(
    'info',
    `[Backup] Backup archive created: ${zip.length} bytes, ${sounds.length} samples`,
  );
  return new Blob([zip as BlobPart], { type: 'application/zip' });
}

export async function createSamplesExport(input: {
  samples: BackupSampleInput[];
  onProgress?: (percent: number) => void;
}): Promise<Blob> {
  const members = input.samples.map((sample) => {
    const { filename, wav } = soundMember(sample);
    return { name: filename, data: wav };
  });
  let zip: Uint8Array;
  try {
    zip = zipBytes(members, { level: BACKUP_ZIP_LEVEL, onProgress: input.onProgress });
  } catch (error) {
    sessionLog(
      'error',
      `[Backup] Samples export ZIP creation failed: ${errorText(error, 'unknown error')}`,
    );
    throw error;
  }
  sessionLog(
    'info',
    `[Backup] Samples export created: ${members.length} samples, ${zip.length} bytes`,
  );
  return new Blob([zip as BlobPart], { type: 'application/zip' });
}

export function generateBackupFilename(
  model: string,
  serial: string,
  type: 'full' | 'project',
  projectId?: string,
): string {
  const stem = `${cleanFileNamePart(model)}_${cleanFileNamePart(serial)}_${utcDate()}`;
  return type === 'project' && projectId
    ? `${stem}_P${projectId}_backup.ppak`
    : `${stem}_backup.pak`;
}

export function generateSamplesExportFilename(model: string, serial: string): string {
  return `${cleanFileNamePart(model)}_${cleanFileNamePart(serial)}_${utcDate()}_full_sample_export.zip`;
}
