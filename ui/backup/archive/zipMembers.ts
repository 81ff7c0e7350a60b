// Writing and opening the ZIP container of backups, with limits on what an opened archive may hold.
import { Zip, ZipDeflate, unzipSync } from 'fflate';

export interface ZipMember {
  name: string;
  data: Uint8Array;
}

/** DEFLATE level 6, no folder entries; progress is the share of member bytes compressed. */
export function writeZip(members: ZipMember[], onProgress?: (percent: number) => void): Uint8Array {
  const chunks: Uint8Array[] = [];
  let failure: Error | null = null;
  const zip = new Zip((error, chunk) => {
    if (error) failure = error;
    else chunks.push(chunk);
  });
  const total = members.reduce((sum, m) => sum + m.data.length, 0) || 1;
  let done = 0;
  const mtime = new Date();
  for (const member of members) {
    const entry = new ZipDeflate(member.name, { level: 6 });
    entry.mtime = mtime;
    zip.add(entry);
    entry.push(member.data, true);
    done += member.data.length;
    onProgress?.(Math.round((done / total) * 100));
  }
  zip.end();
  if (failure) throw failure;
  const size = chunks.reduce((sum, c) => sum + c.length, 0);
  const out = new Uint8Array(size);
  let offset = 0;
  for (const chunk of chunks) {
    out.set(chunk, offset);
    offset += chunk.length;
  }
  return out;
}

/** An archive holds at most this many members and this many bytes once inflated. */
export const MAX_ARCHIVE_ENTRIES = 5000;
export const MAX_ARCHIVE_BYTES = 2 * 1024 * 1024 * 1024;

/**
 * The archive's file members by name (folders dropped). Member names stay keys: nothing here
 * turns them into paths. The declared sizes are checked before anything is inflated, and the
 * inflated total again while inflating, so an archive that lies about its sizes is stopped too.
 */
export function readZip(bytes: Uint8Array): Map<string, Uint8Array> {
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
