// Test support: a ZIP taken apart into the bytes before its central directory and the
// directory's records, and put together again, so tests and fuzz targets can make
// directories that lie (records sharing one local entry, sizes no stream can have, data
// planted in the end record's comment) without going through any ZIP writer's checks.

export interface CentralRecord {
  /** The stored name bytes. */
  name: Uint8Array;
  flags: number;
  method: number;
  crc32: number;
  compressedSize: number;
  size: number;
  localHeaderOffset: number;
  extra: Uint8Array;
}

export interface ZipLayout {
  /** Everything before the central directory: the local headers and their data. */
  body: Uint8Array;
  records: CentralRecord[];
  /** The end record's comment. */
  comment: Uint8Array;
}

const CENTRAL = 0x02014b50;
const END = 0x06054b50;

/** The parts of a well-formed ZIP (one end record with no comment, as fflate writes). */
export function splitZip(zip: Uint8Array): ZipLayout {
  const view = new DataView(zip.buffer, zip.byteOffset, zip.byteLength);
  const end = zip.length - 22;
  if (view.getUint32(end, true) !== END) throw new Error('no end record where expected');
  const count = view.getUint16(end + 10, true);
  const start = view.getUint32(end + 16, true);
  const records: CentralRecord[] = [];
  let at = start;
  for (let i = 0; i < count; i++) {
    if (view.getUint32(at, true) !== CENTRAL) throw new Error('no central record where expected');
    const nameLength = view.getUint16(at + 28, true);
    const extraLength = view.getUint16(at + 30, true);
    const commentLength = view.getUint16(at + 32, true);
    const nameAt = at + 46;
    records.push({
      flags: view.getUint16(at + 8, true),
      method: view.getUint16(at + 10, true),
      crc32: view.getUint32(at + 16, true),
      compressedSize: view.getUint32(at + 20, true),
      size: view.getUint32(at + 24, true),
      localHeaderOffset: view.getUint32(at + 42, true),
      name: zip.slice(nameAt, nameAt + nameLength),
      extra: zip.slice(nameAt + nameLength, nameAt + nameLength + extraLength),
    });
    at = nameAt + nameLength + extraLength + commentLength;
  }
  return { body: zip.slice(0, start), records, comment: new Uint8Array(0) };
}

/** The archive of these parts: body, the records as a central directory, an end record. */
export function joinZip(layout: ZipLayout): Uint8Array {
  const directorySize = layout.records.reduce(
    (sum, record) => sum + 46 + record.name.length + record.extra.length,
    0,
  );
  const out = new Uint8Array(layout.body.length + directorySize + 22 + layout.comment.length);
  const view = new DataView(out.buffer);
  out.set(layout.body, 0);
  let at = layout.body.length;
  for (const record of layout.records) {
    view.setUint32(at, CENTRAL, true);
    view.setUint16(at + 4, 20, true);
    view.setUint16(at + 6, 20, true);
    view.setUint16(at + 8, record.flags, true);
    view.setUint16(at + 10, record.method, true);
    view.setUint32(at + 16, record.crc32, true);
    view.setUint32(at + 20, record.compressedSize, true);
    view.setUint32(at + 24, record.size, true);
    view.setUint16(at + 28, record.name.length, true);
    view.setUint16(at + 30, record.extra.length, true);
    view.setUint32(at + 42, record.localHeaderOffset, true);
    out.set(record.name, at + 46);
    out.set(record.extra, at + 46 + record.name.length);
    at += 46 + record.name.length + record.extra.length;
  }
  view.setUint32(at, END, true);
  view.setUint16(at + 8, layout.records.length, true);
  view.setUint16(at + 10, layout.records.length, true);
  view.setUint32(at + 12, directorySize, true);
  view.setUint32(at + 16, layout.body.length, true);
  view.setUint16(at + 20, layout.comment.length, true);
  out.set(layout.comment, at + 22);
  return out;
}

/**
 * `layout` with `copies` more records for the member `of`, all pointing at its one local
 * entry, named "<name>-1.<ending>", "<name>-2.<ending>" and so on.
 */
export function withSharedRecords(layout: ZipLayout, of: number, copies: number): ZipLayout {
  const source = layout.records[of];
  const name = new TextDecoder().decode(source.name);
  const extra = Array.from({ length: copies }, (_, i) => ({
    ...source,
    name: new TextEncoder().encode(name.replace(/(\.[^./]*)?$/, `-${i + 1}$1`)),
  }));
  return { ...layout, records: [...layout.records, ...extra] };
}

/**
 * `layout` with one more member at the end of its body: a local header and `data` as stored,
 * declaring `size` bytes, `crc` and `method` (8 for DEFLATE) as given, whatever the data holds.
 */
export function withAppendedMember(
  layout: ZipLayout,
  name: string,
  data: Uint8Array,
  fields: { method: number; size: number; crc: number },
): ZipLayout {
  const nameBytes = new TextEncoder().encode(name);
  const local = new Uint8Array(30 + nameBytes.length);
  const view = new DataView(local.buffer);
  view.setUint32(0, 0x04034b50, true);
  view.setUint16(4, 20, true);
  view.setUint16(8, fields.method, true);
  view.setUint32(14, fields.crc, true);
  view.setUint32(18, data.length, true);
  view.setUint32(22, fields.size, true);
  view.setUint16(26, nameBytes.length, true);
  local.set(nameBytes, 30);
  const body = new Uint8Array(layout.body.length + local.length + data.length);
  body.set(layout.body, 0);
  body.set(local, layout.body.length);
  body.set(data, layout.body.length + local.length);
  const record: CentralRecord = {
    name: nameBytes,
    flags: 0,
    method: fields.method,
    crc32: fields.crc,
    compressedSize: data.length,
    size: fields.size,
    localHeaderOffset: layout.body.length,
    extra: new Uint8Array(0),
  };
  return { ...layout, body, records: [...layout.records, record] };
}

export type Zip64Field = 'size' | 'compressedSize' | 'localHeaderOffset';

/**
 * `layout` with the central record `of` marking `fields` 0xFFFFFFFF and giving their values
 * in a ZIP64 extra field, in the format's order (size, compressed size, offset), as a writer
 * of large archives records them. `value` overrides what the field says for one of them.
 */
export function withZip64Fields(
  layout: ZipLayout,
  of: number,
  fields: readonly Zip64Field[],
  value: Partial<Record<Zip64Field, number>> = {},
): ZipLayout {
  const source = layout.records[of];
  const order = (['size', 'compressedSize', 'localHeaderOffset'] as const).filter((f) =>
    fields.includes(f),
  );
  const extra = new Uint8Array(4 + 8 * order.length);
  const view = new DataView(extra.buffer);
  view.setUint16(0, 0x0001, true);
  view.setUint16(2, 8 * order.length, true);
  order.forEach((f, i) => view.setBigUint64(4 + 8 * i, BigInt(value[f] ?? source[f]), true));
  const record = { ...source, extra };
  for (const f of order) record[f] = 0xffffffff;
  return { ...layout, records: layout.records.map((r, i) => (i === of ? record : r)) };
}

/** `zip` (one end record with no comment) with both of its end record's counts set to `count`. */
export function withEndCount(zip: Uint8Array, count: number): Uint8Array {
  const out = zip.slice();
  const view = new DataView(out.buffer);
  view.setUint16(out.length - 22 + 8, count, true);
  view.setUint16(out.length - 22 + 10, count, true);
  return out;
}

/**
 * `layout` as an archive that reads two ways: the records `hidden` (by index) get a central
 * directory of their own right after the body and four spare bytes, and an end record for it
 * sits in the comment of the end record that ends the file, which lists the other records. A
 * reader that takes the last end record lists the hidden records; Python's zipfile looks for
 * their directory right before that record, finds none and refuses the file.
 */
export function withHiddenDirectory(layout: ZipLayout, hidden: readonly number[]): Uint8Array {
  const records = layout.records.filter((_, i) => hidden.includes(i));
  const alone = joinZip({ body: layout.body, records, comment: new Uint8Array(0) });
  const directory = alone.subarray(layout.body.length, alone.length - 22);
  const body = new Uint8Array(layout.body.length + directory.length + 4);
  body.set(layout.body);
  body.set(directory, layout.body.length);
  return joinZip({
    body,
    records: layout.records.filter((_, i) => !hidden.includes(i)),
    comment: alone.slice(alone.length - 22),
  });
}

/**
 * `layout` with member `index` named `name` (with `flags` and `extra`) in both its local header
 * and its central record, as an honest writer names it; later members move with it.
 */
export function withMemberName(
  layout: ZipLayout,
  index: number,
  name: Uint8Array,
  flags: number,
  extra: Uint8Array,
): ZipLayout {
  const record = layout.records[index];
  const at = record.localHeaderOffset;
  const view = new DataView(layout.body.buffer, layout.body.byteOffset, layout.body.byteLength);
  const oldLength = 30 + view.getUint16(at + 26, true) + view.getUint16(at + 28, true);
  const header = layout.body.slice(at, at + 30);
  const headerView = new DataView(header.buffer);
  headerView.setUint16(6, flags, true);
  headerView.setUint16(26, name.length, true);
  headerView.setUint16(28, extra.length, true);
  const local = new Uint8Array([...header, ...name, ...extra]);
  const body = new Uint8Array([
    ...layout.body.subarray(0, at),
    ...local,
    ...layout.body.subarray(at + oldLength),
  ]);
  const shift = local.length - oldLength;
  const records = layout.records.map((r, i) =>
    i === index
      ? { ...r, name, flags, extra }
      : r.localHeaderOffset > at
        ? { ...r, localHeaderOffset: r.localHeaderOffset + shift }
        : r,
  );
  return { ...layout, body, records };
}
