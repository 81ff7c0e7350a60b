// The records a backup archive carries and the reader hands back.
import type { ZipReadStats } from '../../core';
import type { SampleMetadata } from '../../device';

export type BackupType = 'full' | 'project';

export interface BackupMeta {
  info: string;
  pak_version: number;
  pak_type: string;
  pak_release: string;
  device_name: string;
  device_sku: string;
  device_version: string;
  generated_at: string;
  author: string;
}

export interface BackupSoundEntry {
  slot: number;
  filename: string;
  name: string;
  size: number;
  metadata: SampleMetadata | null;
}

/** What a backup could not read from the device; present only on a partial backup. */
export interface BackupGaps {
  /** Sound slots whose bytes could not be read (not in the archive). */
  missingSounds: number[];
  /** Sound slots in the archive whose settings record could not be read. */
  soundsWithoutSettings: number[];
  /** Project ids that could not be read (not in the archive). */
  missingProjects: string[];
}

export interface BackupManifest {
  version: string;
  deviceModel: string;
  deviceSerial: string;
  timestamp: string;
  type: BackupType;
  projectId?: string;
  sounds: BackupSoundEntry[];
  appVersion: string;
  totalSampleSize: number;
  /** The project ids the archive holds, so a reader can tell when one of them is missing. */
  projects?: string[];
  /** Set when the device could not give everything: the backup is partial. */
  partial?: BackupGaps;
}

export interface BackupSampleInput {
  slot: number;
  filename: string;
  data: Uint8Array;
  metadata: SampleMetadata | null;
}

export interface CreateBackupOptions {
  type: BackupType;
  deviceModel: string;
  deviceSerial: string;
  deviceSku?: string;
  deviceVersion?: string;
  samples: BackupSampleInput[];
  projectId?: string;
  projectTars?: Map<string, Uint8Array>;
  partial?: BackupGaps;
}

export interface ParsedBackupSample {
  data: Uint8Array;
  metadata: SampleMetadata | null;
  filename: string;
}

export interface ParsedBackup {
  manifest: BackupManifest;
  meta?: BackupMeta;
  samples: Map<number, ParsedBackupSample>;
  projects: Map<string, Uint8Array>;
}

export interface BackupInfo {
  isValid: boolean;
  manifest?: BackupManifest;
  meta?: BackupMeta;
  error?: string;
}

export interface BackupCompatibility {
  isCompatible: boolean;
  warnings: string[];
  errors: string[];
}

/** What reading an archive cost: the bytes inflated (stored members count as read). */
export interface ArchiveReadStats extends ZipReadStats {
  /** Manifest entries looked at while matching sounds to their entries (parse only). */
  manifestSteps?: number;
}
