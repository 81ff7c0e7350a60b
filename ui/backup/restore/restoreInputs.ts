// What a restore plan is computed from: the device's sounds (read live), the backup's samples
// and the slots the backup's projects point at.
import { crc32 } from '../../core';
import { applyMetadataWriteRules, type SampleMetadata } from '../../device';
import type { ParsedBackup, ParsedBackupSample } from '../../project-codec';
import type { BackupConnection, BackupDeviceInfo } from '../operations/backupConnection';
import { restoreZoneFor } from './planRestore';
import type { RestoreInputs, RestoreSlotInfo } from './restoreTypes';
import { collectTarSoundIds } from './tarPadReferences';

const DEVICE_SOUND_FILE = /^(\d{1,3})(?:\.[^.]+$|\s)/;

export function sampleDigest(sample: ParsedBackupSample): number {
  const crc = sample.metadata?.crc;
  return crc !== undefined ? crc : crc32(sample.data);
}

/** The record a restored sound is written with: every key the backup kept, less "crc". */
export function restoredMetadata(sample: ParsedBackupSample, name: string): SampleMetadata {
  const { crc: _crc, ...kept } = sample.metadata ?? {};
  void _crc;
  return {
    ...kept,
    name,
    channels: (sample.metadata?.channels as number | undefined) ?? 1,
    samplerate: (sample.metadata?.samplerate as number | undefined) ?? 44100,
    format: (sample.metadata?.format as string | undefined) ?? 's16',
  };
}

/**
 * The settings a restore writes for a sample, as the device rules leave them: keys the device
 * computes itself (loop points among them) are not among them, nor the name, which is the
 * user's to change on the device. Absent when the backup kept no record.
 */
export function restoredSettings(sample: ParsedBackupSample): Record<string, unknown> | undefined {
  if (!sample.metadata) return undefined;
  const settings: SampleMetadata = JSON.parse(JSON.stringify(sample.metadata)) as SampleMetadata;
  applyMetadataWriteRules(0, settings);
  delete settings.name;
  return settings;
}

export function deviceSoundSlot(fileName: string): number | null {
  const match = DEVICE_SOUND_FILE.exec(fileName);
  return match ? Number(match[1]) : null;
}

export interface DeviceSound extends RestoreSlotInfo {
  nodeId: number;
  fileName: string;
}

/** The live sound listing with each file's digest and name (metadata read once per file). */
export async function readDeviceSounds(
  device: BackupDeviceInfo,
  connection: Pick<BackupConnection, 'listFiles' | 'getFileMetadata'>,
): Promise<DeviceSound[]> {
  const sounds: DeviceSound[] = [];
  for (const entry of await connection.listFiles(device.soundsFolderId)) {
    if (entry.isDirectory) continue;
    const slot = deviceSoundSlot(entry.name);
    if (slot === null) continue;
    const metadata = await connection.getFileMetadata(entry.nodeId).catch(() => null);
    const crc = metadata?.crc;
    const metaName =
      typeof metadata?.name === 'string' && metadata.name ? metadata.name : undefined;
    const listedName = /^\d{1,3}\s*(.+?)(\.[^.]+)?$/.exec(entry.name)?.[1]?.trim() || undefined;
    const name = metaName ?? listedName;
    sounds.push({
      slot,
      size: entry.size,
      nodeId: entry.nodeId,
      fileName: entry.name,
      ...(typeof crc === 'number' ? { digest: crc } : {}),
      ...(name ? { name } : {}),
      ...(metadata ? { settings: { ...metadata } } : {}),
    });
  }
  return sounds;
}

export interface GatheredInputs extends RestoreInputs {
  deviceSounds: DeviceSound[];
}

export async function gatherRestoreInputs(
  backup: ParsedBackup,
  device: BackupDeviceInfo,
  connection: Pick<BackupConnection, 'listFiles' | 'getFileMetadata'>,
): Promise<GatheredInputs> {
  const deviceSounds = await readDeviceSounds(device, connection);
  const backupSamples = [...backup.samples].map(([slot, sample]) => {
    const settings = restoredSettings(sample);
    return {
      slot,
      size: sample.data.length,
      digest: sampleDigest(sample),
      ...(settings ? { settings } : {}),
    };
  });
  const reservedSlots = new Set<number>();
  for (const tar of backup.projects.values()) {
    for (const id of collectTarSoundIds(tar)) if (!backup.samples.has(id)) reservedSlots.add(id);
  }
  return {
    backupSamples,
    deviceSounds,
    reservedSlots,
    zone: restoreZoneFor(device.model, device.sku),
  };
}
