// A ZIP writer for the pack ZIP: every entry stored uncompressed and dated with the DOS
// date and time fields taken in UTC, so the archive is the same wherever it is made.
import { crc32 } from '../../core';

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

/**
 * The archive as pieces in file order: each member's local header, then its bytes as they are
 * (not copied), and last the central directory with the end record. A save can write them one
 * by one without the archive ever being whole in memory.
 */
export function* storedZipPieces(
  entries: StoredZipEntry[],
  modifiedAt: number,
): Generator<Uint8Array> {
  const encoder = new TextEncoder();
  const stamp = dosDateTime(modifiedAt);
  const names = entries.map((e) => encoder.encode(e.name));
  const crcs = entries.map((e) => crc32(e.data));

  // The fields shared by a local header (from its byte 4) and a central entry (from byte 6).
  const common = (view: DataView, pos: number, i: number) => {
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

  let at = 0;
  const offsets: number[] = [];
  for (const [i, entry] of entries.entries()) {
    offsets.push(at);
    const header = new Uint8Array(30 + names[i].length);
    const view = new DataView(header.buffer);
    view.setUint32(0, 0x04034b50, true);
    common(view, 4, i);
    header.set(names[i], 30);
    yield header;
    if (entry.data.length > 0) yield entry.data;
    at += header.length + entry.data.length;
  }
  const centralStart = at;
  const centralSize = names.reduce((sum, n) => sum + 46 + n.length, 0);
  const central = new Uint8Array(centralSize + 22);
  const view = new DataView(central.buffer);
  let pos = 0;
  entries.forEach((entry, i) => {
    view.setUint32(pos, 0x02014b50, true);
    view.setUint16(pos + 4, 20, true); // made by
    common(view, pos + 6, i);
    // comment length, disk, internal attributes stay 0
    view.setUint32(pos + 38, entry.name.endsWith('/') ? 0x10 : 0, true); // directory flag
    view.setUint32(pos + 42, offsets[i], true);
    central.set(names[i], pos + 46);
    pos += 46 + names[i].length;
  });
  view.setUint32(pos, 0x06054b50, true);
  view.setUint16(pos + 8, entries.length, true);
  view.setUint16(pos + 10, entries.length, true);
  view.setUint32(pos + 12, centralSize, true);
  view.setUint32(pos + 16, centralStart, true);
  yield central;
}

/** The whole archive in one buffer. */
export function writeStoredZip(entries: StoredZipEntry[], modifiedAt: number): Uint8Array {
  const pieces = [...storedZipPieces(entries, modifiedAt)];
  const out = new Uint8Array(pieces.reduce((sum, p) => sum + p.length, 0));
  let at = 0;
  for (const piece of pieces) {
    out.set(piece, at);
    at += piece.length;
  }
  return out;
}
