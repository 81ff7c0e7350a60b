// Opening ZIP archives a user hands us (backups, project backups) with limits on what they may
// hold, so a crafted archive is refused before it can exhaust the page's memory.
import { unzipSync } from 'fflate';

/** An archive holds at most this many members and this many bytes once inflated. */
export const MAX_ARCHIVE_ENTRIES = 5000;
export const MAX_ARCHIVE_BYTES = 2 * 1024 * 1024 * 1024;

/**
 * The archive's file members by name (folders dropped). Member names stay keys: nothing here
 * turns them into paths. The declared sizes are checked before anything is inflated, and the
 * inflated total again while inflating, so an archive that lies about its sizes is stopped too.
 */
export function readCappedZip(bytes: Uint8Array): Map<string, Uint8Array> {
  let entries = 0;
  let declared = 0;
  const files = unzipSync(bytes, {
    filter(file) {
      entries += 1;
      if (entries > MAX_ARCHIVE_ENTRIES)
        throw new Error(`The archive has more than ${MAX_ARCHIVE_ENTRIES} entries`);
      declared += file.originalSize;
      if (declared > MAX_ARCHIVE_BYTES) throw new Error('The archive is too large to open');
      return !file.name.endsWith('/');
    },
  });
  let inflated = 0;
  const out = new Map<string, Uint8Array>();
  for (const [name, data] of Object.entries(files)) {
    inflated += data.length;
    if (inflated > MAX_ARCHIVE_BYTES) throw new Error('The archive is too large to open');
    out.set(name, data);
  }
  return out;
}
