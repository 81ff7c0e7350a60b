// Writes a ZIP of stored (uncompressed) members piece by piece, so only one slice of one member
// is in flight at a time; `write` is awaited before the next slice is made.
import { Zip, ZipPassThrough } from 'fflate';
import type { WritePiece } from './streamedSave';

/** The largest slice of a member handed on at once. */
export const ZIP_SLICE = 1024 * 1024;

export interface ZipMember {
  /** Path inside the archive; a name ending in "/" is a folder entry. */
  name: string;
  /** The bytes, or a function that makes them when their turn comes. */
  data: Uint8Array | (() => Uint8Array | Promise<Uint8Array>);
}

export async function writeStoredZip(
  members: Iterable<ZipMember> | AsyncIterable<ZipMember>,
  write: WritePiece,
): Promise<void> {
  const pending: Uint8Array[] = [];
  let failure: Error | null = null;
  let closed = false;
  const zip = new Zip((error, chunk, final) => {
    if (error) failure = error;
    else pending.push(chunk);
    if (final) closed = true;
  });
  const flush = async () => {
    if (failure) throw failure;
    for (let chunk = pending.shift(); chunk; chunk = pending.shift()) await write(chunk);
  };
  for await (const member of members) {
    const data = typeof member.data === 'function' ? await member.data() : member.data;
    const entry = new ZipPassThrough(member.name);
    zip.add(entry);
    if (data.length === 0) entry.push(new Uint8Array(0), true);
    for (let at = 0; at < data.length; at += ZIP_SLICE) {
      entry.push(data.subarray(at, at + ZIP_SLICE), at + ZIP_SLICE >= data.length);
      await flush();
    }
    await flush();
  }
  zip.end();
  await flush();
  if (!closed) throw new Error('the archive could not be closed');
}
