// How far a backup archive (".pak", ".ppak") may make its readers inflate: each member is held
// to what its use can need, so a small archive cannot make the page inflate gigabytes.
import { LARGEST_DEVICE_MEMORY } from '../../device';

/** The largest project archive a device takes. */
export const MAX_PROJECT_ARCHIVE_BYTES = 52_428_800;

/** A metadata member is small; a manifest of 999 sounds is far below this. */
export const METADATA_MEMBER_BYTES = 16 * 1024 * 1024;
/** A sound member is a device sound in a WAV: never more than the largest device memory. */
export const SOUND_MEMBER_BYTES = LARGEST_DEVICE_MEMORY + 1024 * 1024;
/** A project tar member is never larger than a project a device takes. */
export const PROJECT_MEMBER_BYTES = MAX_PROJECT_ARCHIVE_BYTES;
/** The archive as a whole: 5,000 members and 2 GiB read at the most. */
export const BACKUP_ARCHIVE_LIMITS = {
  entry: Math.max(SOUND_MEMBER_BYTES, PROJECT_MEMBER_BYTES),
  total: 2 * 1024 * 1024 * 1024,
  entries: 5000,
};
