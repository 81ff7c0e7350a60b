// The records a backup archive carries and the reader hands back.
import type { ZipReadStats } from '../../core';
import type { SampleMetadata } from '../../device';
import type { SettingsSource } from '../archive/backupSoundSettings';
import type { BackupGaps, BackupManifest, BackupMeta, UncheckedMembers } from './backupSchemas';

/** Backups are deflated at this level; folder entries are not written. */
export const BACKUP_ZIP_LEVEL = 6;

export type BackupType = 'full' | 'project';

export type {
  BackupGaps,
  BackupManifest,
  BackupMeta,
  BackupSoundEntry,
  UncheckedMembers,
} from './backupSchemas';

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
  /** Where the settings came from when the manifest had none for the sound. */
  settingsFrom?: SettingsSource;
  /** The member's bytes as the archive holds them, when asked for and it is a WAV. */
  wav?: Uint8Array;
}

/** A member that cannot be restored as it is; `what` is one clause that names it. */
export interface DamagedMember {
  member: string;
  what: string;
  slot?: number;
  projectId?: string;
}

export interface ParsedBackup {
  manifest: BackupManifest;
  meta?: BackupMeta;
  samples: Map<number, ParsedBackupSample>;
  projects: Map<string, Uint8Array>;
  /** Each project's member name in the archive, by project id. */
  projectPaths?: Map<string, string>;
  /** Members left out of `samples` and `projects` because they are damaged (when asked for). */
  damaged?: DamagedMember[];
  /** What was mended in the sounds' records without loss, one clause per sound ("slot 2: ..."). */
  mended?: string[];
  /**
   * Of the sounds and projects handed back, those no checksum recorded on the device vouches
   * for: listed as not checked, or (an older backup, a lost manifest) without one.
   */
  unchecked: UncheckedMembers;
}

export interface ParseOptions {
  /** Leave damaged sound and project members out and list them, instead of refusing. */
  setAsideDamaged?: boolean;
  /**
   * Refuse, before any member is read, an archive in which more than one member claims a slot
   * or project, naming the first few of each and counting the rest.
   */
  refuseContested?: boolean;
  /**
   * Read (and check) only the sounds of these slots, chosen once every project tar has been
   * read; the other sound members are not inflated. Without it every sound is read.
   */
  soundSlots?: (
    projects: ReadonlyMap<string, Uint8Array>,
  ) => ReadonlySet<number> | Promise<ReadonlySet<number>>;
  /**
   * With `soundSlots`, read and check the other sounds too, keeping none of their bytes: their
   * damage is listed (with `setAsideDamaged`) so a reader can say the backup is damaged.
   */
  checkUnwanted?: boolean;
  /** Keep each WAV member's bytes beside its PCM (`wav`). */
  keepWav?: boolean;
}

export interface BackupInfo {
  isValid: boolean;
  manifest?: BackupManifest;
  meta?: BackupMeta;
  error?: string;
  /** The archive holds neither meta.json nor manifest.json (an older project backup has none). */
  lacksRecords?: true;
  /** What refused the archive, worded for each reader (`refusalTextFor`). */
  refusal?: unknown;
}

export interface BackupCompatibility {
  isCompatible: boolean;
  warnings: string[];
  errors: string[];
}

/** What reading a manifest cost: the work that grows with its length. */
export interface ManifestWork {
  /** Entries handed to the manifest's schema, every round counted. */
  manifestEntryChecks?: number;
  /** Characters of the manifest's text scanned for keys written twice. */
  manifestKeyScanChars?: number;
}

/** What reading an archive cost: the bytes inflated (stored members count as read). */
export interface ArchiveReadStats extends ZipReadStats, ManifestWork {
  /** Manifest entries looked at while matching sounds to their entries (parse only). */
  manifestSteps?: number;
}
