// Records of restore planning and execution.
import type { BackupManifest } from '../archive/backupTypes';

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
}

export interface RestoreInputs {
  backupSamples: RestoreSlotInfo[];
  deviceSounds: RestoreSlotInfo[];
  reservedSlots: Set<number>;
  zone: RestoreZone;
}

export type PlacementKind = 'skip' | 'overwrite' | 'reuse' | 'upload' | 'relocate' | 'unplaceable';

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
  withOverwrite: {
    exactMatches: number[];
    remapSlots: Map<number, number>;
    uploadSlots: number[];
    relocateSlots: Map<number, number>;
    overwriteSlots: number[];
    reviewed: ReviewedSound[];
    unplaceable: number[];
    bytesToUpload: number;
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
}

export interface RestoreOptions {
  targetProject?: string;
  overwriteCollisions?: boolean;
  approvedOverwrite?: ReviewedSound[];
  approvedDeviceSerial?: string;
}

export interface RestoreResult {
  samplesUploaded: number;
  samplesSkipped: number;
  samplesRemapped: number;
  samplesRelocated: number;
  samplesOverwritten: number;
  referencesRewritten: number;
  projectsRestored: number;
  projectsFailed: number;
  bytesUploaded: number;
  bytesSaved: number;
}

export class RestoreReviewRequiredError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'RestoreReviewRequiredError';
  }
}

export class RestoreVerificationError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'RestoreVerificationError';
  }
}
