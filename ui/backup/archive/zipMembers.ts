// Writing the ZIP container of backups; opening goes through the shared bounded reader.
import { Zip, ZipDeflate } from 'fflate';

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
