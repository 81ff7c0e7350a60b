import { describe, expect, it } from 'vitest';
import { zipSync } from 'fflate';
import { deflatedZeros, withMember } from '../../testing/archives/hostileArchives';
import {
  joinZip,
  splitZip,
  withMemberName,
  withSharedRecords,
  type ZipLayout,
} from '../../testing/archives/zipLayout';
import { BoundedZip, DEFLATE_MAX_RATIO, readZipEntries, ZipReadError } from './boundedZip';
import { crc32 } from './crc32';

const MIB = 1024 * 1024;
const encode = (text: string) => new TextEncoder().encode(text);
/** Byte equality without a deep comparison per element (slow on megabytes). */
const same = (a: Uint8Array, b: Uint8Array) => Buffer.from(a).equals(Buffer.from(b));

function refusalKind(run: () => unknown): string | null {
  try {
    run();
    return null;
  } catch (error) {
    return error instanceof ZipReadError ? error.kind : String(error);
  }
}

/** What opening an archive answered. */
function refusalOf(bytes: Uint8Array): ZipReadError | null {
  try {
    BoundedZip.open(bytes);
    return null;
  } catch (error) {
    if (error instanceof ZipReadError) return error;
    throw error;
  }
}

const sound = Uint8Array.from({ length: 3000 }, (_, i) => (i * 13) & 0xff);
const base = () =>
  splitZip(
    zipSync({
      'a.wav': sound,
      'b.wav': [sound, { level: 0 }],
      'zeros.bin': new Uint8Array(MIB),
    }),
  );

describe('BoundedZip refuses archives whose members share bytes', () => {
  /** A copy of b.wav's local entry (header and stored data) as the end record's comment. */
  function plantedInComment(layout: ZipLayout): ZipLayout {
    const b = layout.records[1];
    const local = layout.body.slice(b.localHeaderOffset, b.localHeaderOffset + 30 + 5 + 3000);
    const planted = { ...b, name: encode('c.wav') };
    const withRecord = { ...layout, records: [...layout.records, planted] };
    // The comment starts right after the end record.
    planted.localHeaderOffset = joinZip(withRecord).length;
    return { ...withRecord, comment: local };
  }

  it.each<[string, () => ZipLayout, RegExp]>([
    [
      'many records naming one local entry',
      () => withSharedRecords(base(), 2, 40),
      /^zeros\.bin and zeros-1\.bin share the same bytes$/,
    ],
    [
      'a record pointing at another member',
      () => {
        const layout = base();
        layout.records[0].localHeaderOffset = layout.records[1].localHeaderOffset;
        return layout;
      },
      /^(a\.wav and b\.wav|b\.wav and a\.wav) share the same bytes$/,
    ],
    [
      'a compressed size that runs into the next member',
      () => {
        const layout = base();
        layout.records[0].compressedSize += 40;
        return layout;
      },
      /^a\.wav and b\.wav share the same bytes$/,
    ],
    [
      'a compressed size that runs into the central directory',
      () => {
        const layout = base();
        layout.records[2].compressedSize += 10;
        return layout;
      },
      /^zeros\.bin overlaps the central directory$/,
    ],
    [
      'a member planted in the end record comment',
      () => plantedInComment(base()),
      /^c\.wav overlaps the central directory$/,
    ],
  ])('%s, before inflating anything', (_, make, message) => {
    const refusal = refusalOf(joinZip(make()));
    expect(refusal?.kind).toBe('malformed');
    expect(refusal?.message).toMatch(message);
  });

  it('accepts every record of an honest archive in any directory order', () => {
    const layout = base();
    layout.records.reverse();
    const zip = BoundedZip.open(joinZip(layout));
    expect(zip.read('b.wav')).toEqual(sound);
    expect(same(zip.read('zeros.bin'), new Uint8Array(MIB))).toBe(true);
  });

  it('says the archive is malformed in its result-valued form', () => {
    expect(readZipEntries(joinZip(withSharedRecords(base(), 0, 1)))).toEqual({
      ok: false,
      error: 'the archive is malformed: a.wav and a-1.wav share the same bytes',
    });
  });
});

describe('BoundedZip refuses sizes no DEFLATE stream of that length can have', () => {
  it('refuses a small archive declaring 2 GiB at open, naming the member', () => {
    const bomb = withMember(zipSync({}), 'big.wav', deflatedZeros(1), 2 ** 31);
    expect(bomb.length).toBeLessThan(2048);
    const refusal = refusalOf(bomb);
    expect(refusal?.kind).toBe('malformed');
    expect(refusal?.member).toBe('big.wav');
    expect(refusal?.message).toMatch(
      /^big\.wav declares 2147483648 bytes from \d+ compressed bytes/,
    );
  });

  it('refuses one lying member when reading it, before inflating, when the total is plausible', () => {
    // 2 MiB of stored bytes make the archive's total plausible; the small member still lies.
    const stored = zipSync({ 'big.bin': [new Uint8Array(2 * MIB), { level: 0 }] });
    const stream = deflatedZeros(1);
    const liar = withMember(stored, 'liar.wav', stream, DEFLATE_MAX_RATIO * stream.length + 1);
    const zip = BoundedZip.open(liar);
    expect(() => zip.read('liar.wav')).toThrow(/^liar\.wav declares/);
    expect(zip.inflatedBytes).toBe(0);
    expect(zip.allocatedBytes).toBe(0);
  });

  it('accepts a member at the ratio DEFLATE reaches at best', () => {
    const stream = deflatedZeros(64);
    // Zeros come close to the limit: the check leaves the best real streams alone.
    expect((64 * MIB) / stream.length).toBeGreaterThan(1000);
    const zip = BoundedZip.open(withMember(zipSync({}), 'z.bin', stream, 64 * MIB));
    // Read whole, it fails only on the checksum this hand-made entry lacks.
    expect(refusalKind(() => zip.read('z.bin'))).toBe('checksum');
  });
});

describe('BoundedZip allocates as the bytes arrive', () => {
  it('spends on a member that lies about its size what it holds, not what it claims', () => {
    // 100 MiB declared over enough compressed bytes to be plausible, but the stream holds 1 MiB.
    const padded = new Uint8Array(Math.ceil((100 * MIB) / DEFLATE_MAX_RATIO) + 1024);
    padded.set(deflatedZeros(1));
    const zip = BoundedZip.open(withMember(zipSync({}), 'short.wav', padded, 100 * MIB));
    expect(() => zip.read('short.wav')).toThrow('short.wav is shorter than its declared size');
    expect(zip.inflatedBytes).toBe(MIB);
    // Buffers double from 64 KiB: every buffer made adds up to less than four times the data.
    expect(zip.allocatedBytes).toBeLessThan(4 * MIB);
  });

  it('gives an honest member its exact bytes, in buffers of at most twice its size', () => {
    const data = Uint8Array.from({ length: 700_000 }, (_, i) => (i * 7) % 251);
    const zip = BoundedZip.open(zipSync({ 'tone.wav': data }));
    const read = zip.read('tone.wav');
    expect(same(read, data)).toBe(true);
    expect(read.buffer.byteLength).toBe(data.length);
    expect(zip.allocatedBytes).toBeLessThan(2 * data.length);
  });
});

describe('BoundedZip member names', () => {
  const cp437 = Uint8Array.of(0x70, 0x84, 0x64, 0x82); // "pädé" in code page 437
  const utf8 = encode('pädé long');

  function unicodePathField(stored: Uint8Array, name: Uint8Array, crc = crc32(stored)) {
    const field = new Uint8Array(4 + 5 + name.length);
    const view = new DataView(field.buffer);
    view.setUint16(0, 0x7075, true);
    view.setUint16(2, 5 + name.length, true);
    field[4] = 1;
    view.setUint32(5, crc, true);
    field.set(name, 9);
    return field;
  }

  it.each<[string, Uint8Array, number, Uint8Array, string]>([
    ['UTF-8 under the language flag', utf8, 0x800, new Uint8Array(0), 'pädé long'],
    ['valid UTF-8 without the flag', utf8, 0, new Uint8Array(0), 'pädé long'],
    ['code page 437 without the flag', cp437, 0, new Uint8Array(0), 'pädé'],
    [
      'a Unicode path field for the stored name',
      cp437,
      0,
      unicodePathField(cp437, utf8),
      'pädé long',
    ],
    [
      'a Unicode path field written for another name',
      cp437,
      0,
      unicodePathField(cp437, utf8, crc32(encode('other'))),
      'pädé',
    ],
    [
      'a Unicode path field after another extra field',
      cp437,
      0,
      Uint8Array.from([0x55, 0x54, 1, 0, 7, ...unicodePathField(cp437, utf8)]),
      'pädé long',
    ],
  ])('reads %s', (_, stored, flags, extra, expected) => {
    const layout = withMemberName(splitZip(zipSync({ 'x.wav': sound })), 0, stored, flags, extra);
    const zip = BoundedZip.open(joinZip(layout));
    expect(zip.files.map((entry) => entry.name)).toEqual([expected]);
    expect(zip.read(expected)).toEqual(sound);
  });
});

describe('BoundedZip refuses a member whose local header names another', () => {
  const sound = new Uint8Array(64).fill(3);
  it.each([
    ['another member', 'b.wav', 'the local header of a.wav names b.wav'],
    ['the same name in another case', 'A.wav', 'the local header of a.wav names A.wav'],
    ['a name with a path before it', 'x/a.wav', 'the local header of a.wav names x/a.wav'],
  ])('%s, as malformed, before inflating anything', (_, inHeader, message) => {
    const honest = splitZip(zipSync({ 'a.wav': sound, 'c.wav': sound }));
    // the local header says one thing, the central directory still the other
    const lying = withMemberName(
      honest,
      0,
      new TextEncoder().encode(inHeader),
      0,
      new Uint8Array(0),
    );
    lying.records[0] = { ...lying.records[0], name: honest.records[0].name };
    const open = () => BoundedZip.open(joinZip(lying));
    expect(open).toThrow(new ZipReadError('malformed', message, 'a.wav'));
    try {
      open();
    } catch (error) {
      expect((error as ZipReadError).kind).toBe('malformed');
    }
  });

  it('reads the honest archive whole', () => {
    const zip = BoundedZip.open(zipSync({ 'a.wav': sound, 'c.wav': sound }));
    expect(zip.read('c.wav')).toEqual(sound);
  });
});
