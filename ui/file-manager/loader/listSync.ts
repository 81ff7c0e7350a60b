// How a fresh device listing meets the cached one: which rows keep their metadata, which
// must be read again, and which metadata changes matter.
import {
  diffFileLists,
  toCachedFileEntry,
  type CachedFileEntry,
  type DeviceFileEntry,
  type SampleMetadata,
} from '../../device';

export interface SlotOverride {
  slot: number;
  metadata: SampleMetadata | null;
  sampleName: string;
}

export interface CacheSyncCounts {
  unchanged: number;
  added: number;
  changed: number;
  removed: number;
  metadataRetries: number;
}

export interface ListSyncPlan {
  rows: CachedFileEntry[];
  counts: CacheSyncCounts;
  /** Sounds without metadata (never read, or the last read failed), by slot. */
  pending: CachedFileEntry[];
  /** Sounds whose cached metadata is compared with the device's in the background. */
  validation: CachedFileEntry[];
}

export function planListSync(
  listed: readonly DeviceFileEntry[],
  cached: readonly CachedFileEntry[],
  overrides: readonly SlotOverride[] = [],
): ListSyncPlan {
  const current = listed.map((entry) => toCachedFileEntry(entry));
  const diff = diffFileLists(current, [...cached]);
  const bySlot = new Map(overrides.map((o) => [o.slot, o]));
  const rows = [...diff.unchanged, ...diff.added, ...diff.changed].map((row) => {
    const override = row.slot != null ? bySlot.get(row.slot) : undefined;
    return override
      ? { ...row, metadata: override.metadata, sampleName: override.sampleName }
      : row;
  });
  const sounds = rows
    .filter((r) => r.slot != null && !r.isDirectory)
    .sort((a, b) => (a.slot as number) - (b.slot as number));
  return {
    rows,
    counts: {
      unchanged: diff.unchanged.length,
      added: diff.added.length,
      changed: diff.changed.length,
      removed: diff.removed.length,
      metadataRetries: cached.filter((c) => c.metadata === null).length,
    },
    pending: sounds.filter((r) => r.metadata == null),
    validation: sounds.filter((r) => r.metadata != null),
  };
}

const VALIDATED_KEYS = [
  'crc',
  'name',
  'sample.mode',
  'samplemode',
  'sound.playmode',
  'channels',
  'samplerate',
] as const;

/** Whether the device's record differs from the cached one in what the table relies on. */
export function cachedMetadataDiffers(cached: SampleMetadata, fresh: SampleMetadata): boolean {
  if (VALIDATED_KEYS.some((key) => cached[key] !== fresh[key])) return true;
  return JSON.stringify(cached.regions) !== JSON.stringify(fresh.regions);
}
