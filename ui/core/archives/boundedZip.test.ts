import { describe, expect, it } from 'vitest';
import { strToU8, zipSync } from 'fflate';
import { deflatedZeros, withMember } from '../../testing/archives/hostileArchives';
import {
  BoundedZip,
  INFLATE_OVERSHOOT,
  listZipEntries,
  readZipEntries,
  ZIP_ENTRY_LIMIT,
  ZipReadError,
} from './boundedZip';
import { crc32 } from './crc32';

const CENTRAL = 0x02014b50;

/** Rewrites the uncompressed size that the central directory gives an entry. */
function declareSize(archive: Uint8Array, name: string, size: number): Uint8Array {
  const bytes = archive.slice();
  const view = new DataView(bytes.buffer);
  for (let at = 0; at + 46 <= bytes.length; at++) {
    if (view.getUint32(at, true) !== CENTRAL) continue;
    const nameLength = view.getUint16(at + 28, true);
    if (new TextDecoder().decode(bytes.subarray(at + 46, at + 46 + nameLength)) === name) {
      view.setUint32(at + 24, size, true);
      return bytes;
    }
  }
  throw new Error(`no entry ${name}`);
}

/** A one-entry archive around a ready deflate stream, declaring `declared` bytes. */
const archiveAround = (stream: Uint8Array, declared: number) =>
  withMember(zipSync({}), 'bomb.wav', stream, declared);

describe('readZipEntries', () => {
  const text = strToU8('hello '.repeat(1000));
  // b.bin is stored, so sizes declared for it are refused by the bounds, not by the ratio.
  const archive = zipSync({
    'dir/a.txt': text,
    'b.bin': [new Uint8Array([1, 2, 3]), { level: 0 }],
    'stored.txt': [strToU8('plain'), { level: 0 }],
  });

  it('lists in archive order and reads stored and deflated entries', () => {
    const listing = listZipEntries(archive);
    expect(listing.ok && listing.entries.map((e) => [e.name, e.size])).toEqual([
      ['dir/a.txt', 6000],
      ['b.bin', 3],
      ['stored.txt', 5],
    ]);
    const read = readZipEntries(archive);
    expect(read.ok && [...read.files.keys()]).toEqual(['dir/a.txt', 'b.bin', 'stored.txt']);
    expect(read.ok && new TextDecoder().decode(read.files.get('dir/a.txt'))).toBe(
      'hello '.repeat(1000),
    );
    expect(read.ok && new TextDecoder().decode(read.files.get('stored.txt'))).toBe('plain');
    const only = readZipEntries(archive, (name) => name === 'b.bin');
    expect(only.ok && [...only.files.keys()]).toEqual(['b.bin']);
  });

  it.each([
    [
      'an entry declared past the entry limit',
      declareSize(archive, 'b.bin', ZIP_ENTRY_LIMIT + 1),
      `b.bin is larger than ${ZIP_ENTRY_LIMIT} bytes`,
    ],
    [
      'entries whose sum passes the total limit',
      declareSize(declareSize(archive, 'b.bin', 200e6), 'stored.txt', 100e6),
      'archive content is larger than 268435456 bytes',
    ],
    [
      'an entry that inflates past its declared size',
      declareSize(archive, 'dir/a.txt', 100),
      'dir/a.txt inflates past its declared size',
    ],
    [
      'an entry shorter than declared',
      declareSize(archive, 'dir/a.txt', 7000),
      'dir/a.txt is shorter than its declared size',
    ],
    [
      'a stored entry that lies about its size',
      declareSize(archive, 'stored.txt', 9),
      'stored.txt does not match its declared size',
    ],
    [
      'no archive at all',
      strToU8('PK but nothing else'),
      'no end of central directory (not a ZIP archive)',
    ],
    [
      'a cut-off archive',
      archive.subarray(0, archive.length - 30),
      'the archive ends before its central directory',
    ],
  ])('refuses %s', (_, bytes, error) => {
    expect(readZipEntries(bytes)).toEqual({ ok: false, error });
  });

  it('refuses a damaged directory or local header', () => {
    const directory = archive.slice();
    const endAt = directory.length - 22;
    new DataView(directory.buffer).setUint32(endAt + 16, 3, true);
    expect(readZipEntries(directory)).toEqual({ ok: false, error: 'damaged central directory' });
    const local = archive.slice();
    local[0] = 0;
    expect(readZipEntries(local)).toEqual({
      ok: false,
      error: 'damaged local header of dir/a.txt',
    });
    const payload = archive.slice();
    const start = 30 + 9;
    payload.fill(0xff, start, start + 20);
    const damaged = readZipEntries(payload);
    expect(damaged.ok).toBe(false);
  });

  it('stops an archive bomb after inflating no more than its declared size and one step', () => {
    const bomb = archiveAround(deflatedZeros(16), 4096);
    const zip = BoundedZip.open(bomb);
    expect(() => zip.read('bomb.wav')).toThrow('bomb.wav inflates past its declared size');
    // 16 MiB of zeros were on offer; only the declared 4 KiB and one step's output were made.
    expect(zip.inflatedBytes).toBeGreaterThan(4096);
    expect(zip.inflatedBytes).toBeLessThanOrEqual(4096 + INFLATE_OVERSHOOT);
    // Padding after the stream's last block keeps 300 MiB within what DEFLATE could make of
    // the member's compressed bytes, so the bounds are what refuse it.
    const padded = new Uint8Array(310 * 1024);
    padded.set(deflatedZeros(1));
    const declaredHuge = archiveAround(padded, 300 * 2 ** 20);
    expect(readZipEntries(declaredHuge)).toEqual({
      ok: false,
      error: 'bomb.wav is larger than 268435456 bytes',
    });
    const refused = BoundedZip.open(declaredHuge);
    expect(() => refused.read('bomb.wav', 1 << 20)).toThrow('larger than 1048576 bytes');
    expect(refused.inflatedBytes).toBe(0);
  });
});

describe('BoundedZip', () => {
  const wav = Uint8Array.from({ length: 5000 }, (_, i) => (i * 7) & 0xff);
  const archive = zipSync({
    'a.wav': wav,
    'big.bin': new Uint8Array(1 << 20),
    'stored.wav': [wav, { level: 0 }],
  });

  /** The offset of a member's data in a `zipSync` archive (no extra fields). */
  function dataOffset(bytes: Uint8Array, name: string): number {
    const entry = BoundedZip.open(bytes).entry(name)!;
    const view = new DataView(bytes.buffer, bytes.byteOffset);
    const at = entry.localHeaderOffset;
    return at + 30 + view.getUint16(at + 26, true) + view.getUint16(at + 28, true);
  }

  it('inflates only the member asked for and checks it against its CRC-32', () => {
    const zip = BoundedZip.open(archive);
    expect(zip.files.map((e) => e.name)).toEqual(['a.wav', 'big.bin', 'stored.wav']);
    expect(zip.read('a.wav')).toEqual(wav);
    expect(zip.inflatedBytes).toBe(wav.length);
    expect(zip.read('stored.wav')).toEqual(wav);
    expect(zip.entry('a.wav')!.crc32).toBe(crc32(wav));
    expect(zip.inflatedBytes).toBe(2 * wav.length);
  });

  it.each([
    ['a flipped bit in a stored member', 'stored.wav', 100, 'checksum'],
    ['a flipped bit in a deflated member', 'a.wav', 40, undefined],
  ])('refuses %s, naming the member', (_, name, into, kind) => {
    const damaged = archive.slice();
    damaged[dataOffset(archive, name) + into] ^= 0x08;
    const zip = BoundedZip.open(damaged);
    let failure: unknown;
    try {
      zip.read(name);
    } catch (error) {
      failure = error;
    }
    expect(failure).toBeInstanceOf(ZipReadError);
    expect((failure as ZipReadError).member).toBe(name);
    expect((failure as ZipReadError).message).toContain(name);
    // A flip inside a compressed stream may break the stream or change the output.
    if (kind) expect((failure as ZipReadError).kind).toBe(kind);
    else expect(['checksum', 'damaged']).toContain((failure as ZipReadError).kind);
  });

  it.each([
    [
      'cut inside the central directory',
      (b: Uint8Array) => b.subarray(0, b.length - 40),
      'truncated',
    ],
    ['cut inside member data', (b: Uint8Array) => b.subarray(0, 200), 'truncated'],
    ['not a ZIP', () => strToU8('just text, nothing more'), 'not-zip'],
  ] as const)('names an archive %s', (_, cut, kind) => {
    let failure: unknown;
    try {
      BoundedZip.open(cut(archive));
    } catch (error) {
      failure = error;
    }
    expect((failure as ZipReadError).kind).toBe(kind);
  });

  it('refuses a directory that lists one name twice', () => {
    const twice = zipSync({ 'aa.wav': wav, 'bb.wav': wav });
    // The last "bb.wav" in the bytes is the second central entry's name.
    const at = new TextDecoder('latin1').decode(twice).lastIndexOf('bb.wav');
    twice.set(strToU8('aa.wav'), at);
    expect(() => BoundedZip.open(twice)).toThrow('the archive lists aa.wav twice');
  });
});
