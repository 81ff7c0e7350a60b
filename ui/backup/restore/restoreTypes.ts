// Records of restore planning and execution.
import type {
  BackupGaps,
  BackupManifest,
  DamagedMember,
  UncheckedMembers,
} from '../../project-codec';
import type { RestoreChecks } from './restoreChecks';

export interface RestoreZone {
  /** Highest read-only factory slot; 0 when the model has none. */
  romLockedMax: number;
  userSlotStart: number;
  maxSlot: number;
}

export interface RestoreSlotInfo {
  slot: number;
  size: number;
  digest?: number;
  name?: string;
  /**
   * Backup side: the settings keys a restore writes with the sound. Device side: the sound's
   * settings record. Absent when not known.
   */
  settings?: Record<string, unknown>;
}

export interface RestoreInputs {
  backupSamples: RestoreSlotInfo[];
  deviceSounds: RestoreSlotInfo[];
  reservedSlots: Set<number>;
  zone: RestoreZone;
}

/** "settings": the slot holds the same bytes with other settings; only the settings are written. */
export type PlacementKind =
  'skip' | 'settings' | 'overwrite' | 'reuse' | 'upload' | 'relocate' | 'unplaceable';

export interface RestorePlacement {
  kind: PlacementKind;
  backupSlot: number;
  targetSlot?: number;
}

export type CollisionReason = 'rom' | 'unidentified' | 'unverified' | 'different';

export interface RestoreCollision {
  slot: number;
  reason: CollisionReason;
  deviceName?: string;
  projectsUsing?: string[] | null;
}

export interface RestorePlan {
  placements: RestorePlacement[];
  remap: Map<number, number>;
  collisions: RestoreCollision[];
  unplaceable: number[];
  bytesToUpload: number;
  bytesSaved: number;
}

export interface ReviewedSound {
  slot: number;
  name?: string;
  /** -1 when the slot is empty on the device. */
  size: number;
  digest?: number;
}

export interface RestoreAnalysis {
  deviceSerial: string;
  exactMatches: number[];
  remapSlots: Map<number, number>;
  overwriteSlots: number[];
  uploadSlots: number[];
  relocateSlots: Map<number, number>;
  collisions: RestoreCollision[];
  unplaceable: number[];
  bytesToUpload: number;
  bytesSaved: number;
  /** Backup slots already on the device whose settings are written back (bytes kept). */
  settingsSlots: number[];
  /** How many written sounds lose their loop points (the device does not take them back). */
  loopPointsLost: number;
  withOverwrite: {
    exactMatches: number[];
    remapSlots: Map<number, number>;
    uploadSlots: number[];
    relocateSlots: Map<number, number>;
    overwriteSlots: number[];
    reviewed: ReviewedSound[];
    unplaceable: number[];
    bytesToUpload: number;
    settingsSlots: number[];
    loopPointsLost: number;
  };
}

export interface RestorePreview {
  slotsInBackup: number[];
  existingSlots: number[];
  conflictingSlots: number[];
  newSlots: number[];
  totalSizeBytes: number;
  backupInfo: BackupManifest;
  analysis?: RestoreAnalysis;
  checks?: RestoreChecks;
}

export interface RestoreOptions {
  targetProject?: string;
  overwriteCollisions?: boolean;
  approvedOverwrite?: ReviewedSound[];
  approvedDeviceSerial?: string;
  /** The user agreed to restore a backup whose archive lacks members its manifest lists. */
  restoreWithoutMissing?: boolean;
  /** The user agreed to restore everything but the backup's damaged members. */
  restoreWithoutDamaged?: boolean;
}

/** What a restore could not bring back because the backup does not hold it whole. */
export interface RestoreLeftOut {
  damaged: DamagedMember[];
  missingSounds: number[];
  missingProjects: string[];
  /** What the device could not give when the backup was made. */
  partial?: BackupGaps;
  /** What was restored without a checksum recorded on the device to check it against. */
  unchecked?: UncheckedMembers;
}

export interface RestoreResult {
  samplesUploaded: number;
  samplesSkipped: number;
  samplesRemapped: number;
  samplesRelocated: number;
  /** Each sound written to another slot than its own in the backup, and where it went. */
  relocations: Array<{ name: string; from: number; to: number }>;
  samplesOverwritten: number;
  referencesRewritten: number;
  projectsRestored: number;
  projectsFailed: number;
  /** The ids of the projects that could not be written. */
  failedProjects: string[];
  /** Sounds already on the device whose settings were written back. */
  settingsRestored: number;
  /** Backup slots whose settings were not written: another sound was recorded there meanwhile. */
  settingsLeftSlots?: number[];
  /**
   * Backup slots recorded over on the device just as their settings were written: the take there
   * now carries the backup's settings.
   */
  settingsOnTakeSlots?: number[];
  /** Written sounds that lost their loop points. */
  loopPointsDropped: number;
  /** Their backup slots. */
  loopPointsDroppedSlots: number[];
  leftOut: RestoreLeftOut;
  bytesUploaded: number;
  bytesSaved: number;
}

export class RestoreReviewRequiredError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'RestoreReviewRequiredError';
  }
}

/** The restore stopped part-way (the device went away or refused a write); says how to finish. */
export class RestoreInterruptedError extends Error {
  constructor(
    message: string,
    /** Backup slots of the sounds written before it stopped that lost their loop points. */
    readonly loopPointsDroppedSlots: number[] = [],
  ) {
    super(message);
    this.name = 'RestoreInterruptedError';
  }
}

export class RestoreVerificationError extends Error {
  constructor(
    message: string,
    /** Backup slots of the sounds written before the check that lost their loop points. */
    readonly loopPointsDroppedSlots: number[] = [],
  ) {
    super(message);
    this.name = 'RestoreVerificationError';
  }
}
