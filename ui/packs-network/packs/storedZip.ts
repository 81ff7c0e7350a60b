// A ZIP writer for the pack ZIP: every entry stored uncompressed and dated with the DOS
// date and time fields taken in UTC, so the archive is the same wherever it is made.
import { computeCrc32 } from '../../projects';

export interface StoredZipEntry {
  name: string;
  data: Uint8Array;
}

function dosDateTime(time: number): { date: number; time: number } {
  const d = new Date(time);
  const year = Math.max(1980, d.getUTCFullYear());
  return {
    date: ((year - 1980) << 9) | ((d.getUTCMonth() + 1) << 5) | d.getUTCDate(),
    time: (d.getUTCHours() << 11) | (d.getUTCMinutes() << 5) | (d.getUTCSeconds() >> 1),
  };
}

export function writeStoredZip(entries: StoredZipEntry[], modifiedAt: number): Uint8Array {
  const encoder = new TextEncoder();
  const stamp = dosDateTime(modifiedAt);
  const names = entries.map((e) => encoder.encode(e.name));
  const crcs = entries.map((e) => computeCrc32(e.data));
  const localSize = entries.reduce((sum, e, i) => sum + 30 + names[i].length + e.data.length, 0);
  const centralSize = names.reduce((sum, n) => sum + 46 + n.length, 0);
  const out = new Uint8Array(localSize + centralSize + 22);
  const view = new DataView(out.buffer);
  let at = 0;
  const offsets: number[] = [];

  // The fields shared by a local header (from its byte 4) and a central entry (from byte 6).
  const common = (pos: number, i: number) => {
    view.setUint16(pos, 20, true); // version needed
    view.setUint16(pos + 2, 0x0800, true); // names are UTF-8
    view.setUint16(pos + 4, 0, true); // stored
    view.setUint16(pos + 6, stamp.time, true);
    view.setUint16(pos + 8, stamp.date, true);
    view.setUint32(pos + 10, crcs[i], true);
    view.setUint32(pos + 14, entries[i].data.length, true);
    view.setUint32(pos + 18, entries[i].data.length, true);
    view.setUint16(pos + 22, names[i].length, true);
    view.setUint16(pos + 24, 0, true); // no extra field
  };

  entries.forEach((entry, i) => {
    offsets.push(at);
    view.setUint32(at, 0x04034b50, true);
    common(at + 4, i);
    out.set(names[i], at + 30);
    out.set(entry.data, at + 30 + names[i].length);
    at += 30 + names[i].length + entry.data.length;
  });
  const centralStart = at;
  entries.forEach((entry, i) => {
    view.setUint32(at, 0x02014b50, true);
    view.setUint16(at + 4, 20, true); // made by
    common(at + 6, i);
    // comment length, disk, internal attributes stay 0
    view.setUint32(at + 38, entry.name.endsWith('/') ? 0x10 : 0, true); // directory flag
    view.setUint32(at + 42, offsets[i], true);
    out.set(names[i], at + 46);
    at += 46 + names[i].length;
  });
  view.setUint32(at, 0x06054b50, true);
  view.setUint16(at + 8, entries.length, true);
  view.setUint16(at + 10, entries.length, true);
  view.setUint32(at + 12, at - centralStart, true);
  view.setUint32(at + 16, centralStart, true);
  return out;
}
