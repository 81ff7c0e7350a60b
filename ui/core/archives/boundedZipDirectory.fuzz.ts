// Fuzz target for the ZIP reader against central directories that lie. The input is a recipe,
// not an archive: its bytes choose a few members (stored, deflated text, deflated zeros, empty,
// and perhaps a stream that ends long before its compressed size), then lies about their
// sizes, then records that share a member's bytes (a copy of a record under a new name, a
// record turned into another's alias, a member planted in the end record's comment), then
// perhaps one record's sizes moved into its ZIP64 field, and perhaps one record's size marked
// ZIP64 with no value for it. An archive with shared bytes is refused as malformed before
// anything else is said of it or anything is inflated; one the reader opens gives each record
// its own member's bytes or a clean refusal, and never makes the reader inflate or allocate
// more than the archive's size allows.
import { deflateSync, zipSync, type Zippable } from 'fflate';
import type { FuzzTarget } from '../../testing/fuzz/fuzzTarget';
import {
  joinZip,
  splitZip,
  withAppendedMember,
  withZip64Fields,
  type CentralRecord,
  type Zip64Field,
} from '../../testing/archives/zipLayout';

const ZIP64_ALL: Zip64Field[] = ['size', 'compressedSize', 'localHeaderOffset'];
import { BoundedZip, DEFLATE_MAX_RATIO, INFLATE_OVERSHOOT, ZipReadError } from './boundedZip';
import { crc32 } from './crc32';

const LIMITS = { entry: 4 * 1024 * 1024, total: 16 * 1024 * 1024 };
/** A member's first buffer; growth by doubling adds at most four times what arrived. */
const FIRST_BUFFER = 64 * 1024;

/** Reads choices from the recipe; an exhausted recipe chooses 0. */
class Recipe {
  private at = 0;
  constructor(private readonly bytes: Uint8Array) {}
  next(limit: number): number {
    return this.at < this.bytes.length ? this.bytes[this.at++] % limit : 0;
  }
}

function memberContent(recipe: Recipe, index: number): { data: Uint8Array; level: 0 | 6 } {
  switch (recipe.next(4)) {
    case 0: {
      const data = new Uint8Array(16 + recipe.next(256) * 4).map(
        (_, i) => (i * (index + 3)) & 0xff,
      );
      return { data, level: 0 };
    }
    case 1:
      return { data: new TextEncoder().encode('a sound, '.repeat(1 + recipe.next(64))), level: 6 };
    case 2:
      return { data: new Uint8Array((1 + recipe.next(64)) * 1024), level: 6 };
    default:
      return { data: new Uint8Array(0), level: 0 };
  }
}

interface Built {
  bytes: Uint8Array;
  /** True when some records share a member's bytes. */
  shared: boolean;
  /** Each member's bytes by the offset of its local entry. */
  contents: Map<number, Uint8Array>;
}

function build(input: Uint8Array): Built {
  const recipe = new Recipe(input);
  const count = 1 + recipe.next(4);
  const members: Zippable = {};
  const contents: Uint8Array[] = [];
  for (let i = 0; i < count; i++) {
    const { data, level } = memberContent(recipe, i);
    members[`sounds/00${i} m${i}.wav`] = [data, { level }];
    contents.push(data);
  }
  let layout = splitZip(zipSync(members));
  if (recipe.next(2) === 1) {
    // A stream that ends long before its compressed size: plausible as declared, but short.
    const held = new Uint8Array(1024);
    const data = new Uint8Array(1024 * (1 + recipe.next(3)));
    data.set(deflateSync(held));
    const fields = { method: 8, size: DEFLATE_MAX_RATIO * data.length, crc: crc32(held) };
    layout = withAppendedMember(layout, 'sounds/short.wav', data, fields);
    contents.push(held);
  }
  const original = layout.records.map((record) => ({ ...record }));
  const byOffset = new Map(original.map((record, i) => [record.localHeaderOffset, contents[i]]));
  const pick = () => recipe.next(layout.records.length);
  // Lies about sizes; a compressed size grows by less than one directory record, so every
  // member still ends inside the file.
  for (let lies = recipe.next(4); lies > 0; lies--) {
    const record = layout.records[pick()];
    const choice = recipe.next(5);
    if (choice === 0) record.size = 2 ** 31;
    else if (choice === 1) record.size = DEFLATE_MAX_RATIO * record.compressedSize;
    else if (choice === 2) record.size = record.size * 2 + 1;
    else if (choice === 3) record.size = Math.max(0, record.size - 1);
    else record.compressedSize += [1, 40][recipe.next(2)];
  }
  let shared = false;
  let plant: CentralRecord | null = null;
  const named = (record: CentralRecord, name: string) => ({
    ...record,
    name: new TextEncoder().encode(name),
  });
  for (let ops = recipe.next(4); ops > 0; ops--) {
    const choice = recipe.next(4);
    const a = pick();
    if (choice === 0) {
      layout.records.push(named(layout.records[a], `sounds/copy${ops}.wav`));
      shared = true;
    } else if (choice === 1 && layout.records.length > 1) {
      const b = (a + 1 + recipe.next(layout.records.length - 1)) % layout.records.length;
      layout.records[a] = { ...layout.records[b], name: layout.records[a].name };
      shared = true;
    } else if (choice === 2) {
      plant = original[recipe.next(original.length)];
    } else if (layout.records.length > 1) {
      const b = pick();
      [layout.records[a], layout.records[b]] = [layout.records[b], layout.records[a]];
    }
  }
  if (recipe.next(2) === 1) {
    // A record whose sizes (and perhaps offset) stand in its ZIP64 field, as large archives
    // keep them: it must read exactly as before.
    const fields = [['size'], ['size', 'compressedSize'], ZIP64_ALL][
      recipe.next(3)
    ] as Zip64Field[];
    layout = withZip64Fields(layout, pick(), fields);
  }
  if (recipe.next(2) === 1) {
    // A record that marks a size 0xFFFFFFFF (ZIP64) where its ZIP64 field gives no value for
    // it: unreadable, and when it shares bytes it must be named for that first. (An offset
    // marked so would no longer say where the record's member is, nor whom it shares with.)
    const record = layout.records[pick()];
    record[(['size', 'compressedSize'] as const)[recipe.next(2)]] = 0xffffffff;
  }
  if (plant) {
    // Last, once the directory is complete: a copy of a member's local entry after the end
    // record, and a record for it.
    const start = plant.localHeaderOffset;
    const view = new DataView(layout.body.buffer);
    const headerLength = 30 + view.getUint16(start + 26, true) + view.getUint16(start + 28, true);
    layout.comment = layout.body.slice(start, start + headerLength + plant.compressedSize);
    const planted = named(plant, 'sounds/planted.wav');
    layout.records.push(planted);
    planted.localHeaderOffset = joinZip(layout).length - layout.comment.length;
    byOffset.set(planted.localHeaderOffset, byOffset.get(start)!);
    shared = true;
  }
  return { bytes: joinZip(layout), shared, contents: byOffset };
}

const beyondRatio = (method: number, size: number, compressed: number) =>
  method === 8 && size > DEFLATE_MAX_RATIO * compressed;

function checkReads(zip: BoundedZip, built: Built): void {
  for (const entry of zip.files) {
    const before = zip.inflatedBytes;
    try {
      const data = zip.read(entry.name);
      if (data.length !== entry.size || crc32(data) !== entry.crc32)
        throw new Error(`${entry.name}: bytes differ from what the directory declares`);
      const expected = built.contents.get(entry.localHeaderOffset);
      if (!expected || !Buffer.from(data).equals(Buffer.from(expected)))
        throw new Error(`${entry.name}: read another member's bytes`);
    } catch (error) {
      if (!(error instanceof ZipReadError)) throw error;
      if (beyondRatio(entry.method, entry.size, entry.compressedSize) && zip.inflatedBytes > before)
        throw new Error(`${entry.name}: inflated although it declares more than DEFLATE can make`);
    }
  }
}

export const fuzzTarget: FuzzTarget = {
  name: 'zip-directory',
  seeds: () => [
    // Members only; a short stream; a copied record; an alias; a planted member; lying sizes.
    Uint8Array.of(3, 0, 5, 1, 9, 2, 7, 0, 0, 0),
    Uint8Array.of(0, 1, 0, 1, 2, 0, 0),
    Uint8Array.of(2, 2, 63, 0, 40, 0, 0, 1, 0, 2),
    Uint8Array.of(3, 1, 20, 2, 10, 0, 3, 0, 0, 1, 1, 0),
    Uint8Array.of(1, 0, 30, 0, 0, 1, 2, 0),
    Uint8Array.of(0, 2, 63, 0, 1, 0, 2, 0),
    Uint8Array.of(2, 2, 10, 1, 3, 0, 3, 0, 0, 1, 1, 0, 4, 1, 4, 0),
    // Three members, no lies nor shared records, the second's sizes and offset in ZIP64.
    Uint8Array.of(2, 0, 5, 1, 9, 2, 7, 0, 0, 0, 1, 2, 1),
    // Found by a long run: lies leave a size at 0xFFFFFFFF (the ZIP64 mark, with no ZIP64
    // field), then the record is copied; the copy must be named as sharing bytes.
    Uint8Array.of(0, 2, 63, 0, 127, 63, 0, 127, 63, 0, 127, 63),
  ],
  check(input) {
    const built = build(input);
    let zip: BoundedZip;
    try {
      zip = BoundedZip.open(built.bytes, LIMITS);
    } catch (error) {
      if (!(error instanceof ZipReadError)) throw error;
      if (built.shared && error.kind !== 'malformed')
        throw new Error(`records sharing bytes refused as ${error.kind}, not as malformed`);
      return;
    }
    if (built.shared) throw new Error('an archive whose records share bytes was opened');
    const declared = zip.entries.reduce((sum, entry) => sum + entry.size, 0);
    const liar = zip.entries.find((e) => beyondRatio(e.method, e.size, e.compressedSize));
    if (liar && declared > DEFLATE_MAX_RATIO * built.bytes.length)
      throw new Error(`opened although ${liar.name} declares past what the archive could hold`);
    checkReads(zip, built);
    const files = zip.files.length;
    if (zip.inflatedBytes > DEFLATE_MAX_RATIO * built.bytes.length + files * INFLATE_OVERSHOOT)
      throw new Error(`inflated ${zip.inflatedBytes} bytes from ${built.bytes.length}`);
    if (zip.allocatedBytes > 4 * zip.inflatedBytes + files * FIRST_BUFFER)
      throw new Error(`allocated ${zip.allocatedBytes} bytes for ${zip.inflatedBytes} inflated`);
  },
};
