// The one ZIP writer: members stored as they are or deflated, in the order given, names in
// UTF-8 under the language flag (as `zipNames.ts` reads them back). An archive is made whole
// (`zipBytes`) or handed on piece by piece (`writeZip`), with the same bytes either way.
import { deflateSync, type DeflateOptions } from 'fflate';
import { crc32 } from './crc32';
import type { WritePiece } from '../files/streamedSave';
import { UTF8_NAME_FLAG } from './zipNames';

/** The largest slice of a stored member handed on at once. */
export const ZIP_SLICE = 1024 * 1024;

/** Stores the bytes as they are. */
export const ZIP_STORED = 0;

export interface ZipEntry {
  /** Path inside the archive; a name ending in "/" is a folder entry. */
  name: string;
  data: Uint8Array;
  /** 0 stores the bytes as they are; 1 to 9 deflates them at that level. The archive's by default. */
  level?: number;
}

export interface ZipMember extends Omit<ZipEntry, 'data'> {
  /** The bytes, or a function that makes them when their turn comes. */
  data: Uint8Array | (() => Uint8Array | Promise<Uint8Array>);
}

export interface ZipOptions {
  /** The level of members that name none: stored unless given. */
  level?: number;
  /** The members' modification time in milliseconds since 1970; now unless given. */
  modifiedAt?: number;
  /** Dates in UTC rather than local time, so the archive is the same wherever it is made. */
  utcTimes?: boolean;
  /** The share of member bytes written so far, in whole percent, after each member. */
  onProgress?: (percent: number) => void;
}

const LIMIT_32 = 0xffffffff;
const LIMIT_16 = 0xffff;
/** The most members an archive without ZIP64 records holds unambiguously. */
export const ZIP_MEMBER_LIMIT = LIMIT_16 - 1;

const encoder = new TextEncoder();

function dosDateTime(at: number, utc: boolean): { date: number; time: number } {
  const d = new Date(at);
  const [year, month, day, hours, minutes, seconds] = utc
    ? [
        d.getUTCFullYear(),
        d.getUTCMonth(),
        d.getUTCDate(),
        d.getUTCHours(),
        d.getUTCMinutes(),
        d.getUTCSeconds(),
      ]
    : [d.getFullYear(), d.getMonth(), d.getDate(), d.getHours(), d.getMinutes(), d.getSeconds()];
  if (year < 1980) return { date: (1 << 5) | 1, time: 0 };
  return {
    date: ((Math.min(year, 2107) - 1980) << 9) | ((month + 1) << 5) | day,
    time: (hours << 11) | (minutes << 5) | (seconds >> 1),
  };
}

const tooLarge = (what: string) =>
  new Error(
    `The archive cannot hold ${what}: a ZIP file is limited to 4 GiB and 65,534 members. ` +
      'Export fewer or smaller files at a time.',
  );

/** Lays the archive out member by member, keeping the directory entries for the end. */
class ZipLayout {
  private readonly central: Uint8Array[] = [];
  private readonly names = new Set<string>();
  private offset = 0;
  private readonly stamp: { date: number; time: number };
  private readonly level: number;
  private readonly onProgress: ZipOptions['onProgress'];
  private done = 0;

  constructor(
    options: ZipOptions,
    private readonly total: number,
  ) {
    this.stamp = dosDateTime(options.modifiedAt ?? Date.now(), options.utcTimes ?? false);
    this.level = options.level ?? ZIP_STORED;
    this.onProgress = options.onProgress;
  }

  /** The local header of one member, then its bytes (stored ones in slices, not copied). */
  *member(entry: ZipEntry): Generator<Uint8Array> {
    if (this.names.has(entry.name)) throw new Error(`Duplicate archive member: ${entry.name}`);
    this.names.add(entry.name);
    const name = encoder.encode(entry.name);
    const asked = entry.level ?? this.level;
    if (!Number.isInteger(asked) || asked < 0 || asked > 9)
      throw new Error(`Compression level ${asked} is not one of 0 to 9 (${entry.name})`);
    if (name.length > LIMIT_16) throw tooLarge(`a member named ${entry.name.slice(0, 40)}…`);
    if (entry.data.length > LIMIT_32) throw tooLarge(entry.name);
    // A count of 0xffff marks a ZIP64 archive to readers (the bounded one among them).
    if (this.central.length >= ZIP_MEMBER_LIMIT)
      throw tooLarge(`more than ${ZIP_MEMBER_LIMIT} members`);
    const level = entry.data.length === 0 ? ZIP_STORED : asked;
    const body =
      level === ZIP_STORED
        ? entry.data
        : deflateSync(entry.data, { level: level as DeflateOptions['level'] });
    const at = this.offset;
    if (at + 30 + name.length + body.length > LIMIT_32) throw tooLarge('this much data');

    // The fields a local header (from its byte 4) and a directory entry (from byte 6) share.
    const fields = (view: DataView, pos: number, crc: number) => {
      view.setUint16(pos, 20, true); // version needed
      view.setUint16(pos + 2, UTF8_NAME_FLAG, true);
      view.setUint16(pos + 4, level === ZIP_STORED ? 0 : 8, true);
      view.setUint16(pos + 6, this.stamp.time, true);
      view.setUint16(pos + 8, this.stamp.date, true);
      view.setUint32(pos + 10, crc, true);
      view.setUint32(pos + 14, body.length, true);
      view.setUint32(pos + 18, entry.data.length, true);
      view.setUint16(pos + 22, name.length, true);
      view.setUint16(pos + 24, 0, true); // no extra field
    };
    const crc = crc32(entry.data);
    const header = new Uint8Array(30 + name.length);
    const local = new DataView(header.buffer);
    local.setUint32(0, 0x04034b50, true);
    fields(local, 4, crc);
    header.set(name, 30);

    const record = new Uint8Array(46 + name.length);
    const view = new DataView(record.buffer);
    view.setUint32(0, 0x02014b50, true);
    view.setUint16(4, 20, true); // made by
    fields(view, 6, crc);
    // comment length, disk and internal attributes stay 0
    view.setUint32(38, entry.name.endsWith('/') ? 0x10 : 0, true); // folder attribute
    view.setUint32(42, at, true);
    record.set(name, 46);
    this.central.push(record);
    this.offset = at + header.length + body.length;

    yield header;
    for (let from = 0; from < body.length; from += ZIP_SLICE)
      yield body.subarray(from, from + ZIP_SLICE);
    this.done += entry.data.length;
    this.onProgress?.(Math.round((this.done / (this.total || 1)) * 100));
  }

  /** The central directory and the end record. */
  end(): Uint8Array {
    const size = this.central.reduce((sum, record) => sum + record.length, 0);
    if (this.offset + size > LIMIT_32) throw tooLarge('this much data');
    const out = new Uint8Array(size + 22);
    let pos = 0;
    for (const record of this.central) {
      out.set(record, pos);
      pos += record.length;
    }
    const view = new DataView(out.buffer);
    view.setUint32(pos, 0x06054b50, true);
    view.setUint16(pos + 8, this.central.length, true);
    view.setUint16(pos + 10, this.central.length, true);
    view.setUint32(pos + 12, size, true);
    view.setUint32(pos + 16, this.offset, true);
    return out;
  }
}

/** The whole archive in one buffer. */
export function zipBytes(entries: readonly ZipEntry[], options: ZipOptions = {}): Uint8Array {
  const layout = new ZipLayout(
    options,
    entries.reduce((sum, e) => sum + e.data.length, 0),
  );
  const pieces: Uint8Array[] = [];
  for (const entry of entries) pieces.push(...layout.member(entry));
  pieces.push(layout.end());
  const out = new Uint8Array(pieces.reduce((sum, p) => sum + p.length, 0));
  let at = 0;
  for (const piece of pieces) {
    out.set(piece, at);
    at += piece.length;
  }
  return out;
}

/**
 * Hands the archive to `write` piece by piece, waiting for each write: only one member is made
 * at a time (a member given as a function is called when its turn comes) and no piece is larger
 * than one slice. Progress is not reported: the total is not known ahead.
 */
export async function writeZip(
  members: Iterable<ZipMember> | AsyncIterable<ZipMember>,
  write: WritePiece,
  options: ZipOptions = {},
): Promise<void> {
  const layout = new ZipLayout({ ...options, onProgress: undefined }, 0);
  for await (const member of members) {
    const data = typeof member.data === 'function' ? await member.data() : member.data;
    for (const piece of layout.member({ ...member, data })) await write(piece);
  }
  await write(layout.end());
}
