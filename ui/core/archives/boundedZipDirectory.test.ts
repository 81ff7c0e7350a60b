// The central directory as the one ZIP reader reads it: sizes and offsets a record gives in
// its ZIP64 field, records sharing bytes named as such whatever else they get wrong, an end
// record whose count must agree with the directory it ends, and one end record only.
import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { zipSync } from 'fflate';
import {
  joinZip,
  splitZip,
  withEndCount,
  withHiddenDirectory,
  withSharedRecords,
  withZip64Fields,
  type Zip64Field,
  type ZipLayout,
} from '../../testing/archives/zipLayout';
import { BoundedZip, ZipReadError } from './boundedZip';

const sound = Uint8Array.from({ length: 3000 }, (_, i) => (i * 13) & 0xff);
const base = () =>
  splitZip(zipSync({ 'a.wav': sound, 'b.wav': [sound, { level: 0 }], 'c.txt': sound }));

function refusalOf(run: () => unknown): { kind: string; message: string } | null {
  try {
    run();
    return null;
  } catch (error) {
    if (!(error instanceof ZipReadError)) throw error;
    return { kind: error.kind, message: error.message };
  }
}

const PYTHON_READER = `
import io, sys, zipfile
with zipfile.ZipFile(io.BytesIO(sys.stdin.buffer.read())) as z:
    sys.stdout.write(z.read(sys.argv[1]).hex())
`;

/** The member's bytes as Python's zipfile reads them (it reads ZIP64 fields on its own). */
const pythonRead = (zip: Uint8Array, name: string) =>
  execFileSync('python3', ['-c', PYTHON_READER, name], { input: zip, encoding: 'utf8' });

const PYTHON_LISTER = `
import io, sys, zipfile
try:
    with zipfile.ZipFile(io.BytesIO(sys.stdin.buffer.read())) as z:
        print(' '.join(z.namelist()))
except zipfile.BadZipFile as error:
    print('refused:', error)
`;

/** The member names Python's zipfile lists, or "refused: <why>". */
const pythonList = (zip: Uint8Array) =>
  execFileSync('python3', ['-c', PYTHON_LISTER], { input: zip, encoding: 'utf8' }).trim();

describe('BoundedZip reads the sizes a record gives in its ZIP64 field', () => {
  it.each<[string, number, Zip64Field[]]>([
    ['both sizes of a deflated member', 0, ['size', 'compressedSize']],
    ['both sizes of a stored member', 1, ['size', 'compressedSize']],
    ['the size alone', 0, ['size']],
    [
      'both sizes and the offset of the last member',
      2,
      ['size', 'compressedSize', 'localHeaderOffset'],
    ],
  ])('%s', (_, of, fields) => {
    const zip = joinZip(withZip64Fields(base(), of, fields));
    const name = ['a.wav', 'b.wav', 'c.txt'][of];
    expect(pythonRead(zip, name)).toBe(Buffer.from(sound).toString('hex'));
    const opened = BoundedZip.open(zip);
    expect(opened.entry(name)?.size).toBe(sound.length);
    expect(Buffer.from(opened.read(name)).equals(Buffer.from(sound))).toBe(true);
    // Well under the pack cap the size check reads the true size, not the marker.
    expect(Buffer.from(opened.read(name, 4000)).equals(Buffer.from(sound))).toBe(true);
  });

  it.each<[string, () => ZipLayout, string, string]>([
    [
      'a marked size with no ZIP64 field',
      () => {
        const layout = base();
        layout.records[1] = { ...layout.records[1], size: 0xffffffff };
        return layout;
      },
      'damaged',
      'b.wav marks its sizes as ZIP64 but has no ZIP64 field giving them',
    ],
    [
      'a ZIP64 field giving fewer values than the record marks',
      () => {
        const layout = withZip64Fields(base(), 1, ['size']);
        layout.records[1].compressedSize = 0xffffffff;
        return layout;
      },
      'damaged',
      'b.wav marks its sizes as ZIP64 but has no ZIP64 field giving them',
    ],
    [
      'a ZIP64 size of 5 GiB over 3000 stored bytes',
      () => withZip64Fields(base(), 1, ['size', 'compressedSize'], { size: 5 * 2 ** 30 }),
      'too-large',
      'b.wav is larger than 268435456 bytes',
    ],
  ])('refuses %s, naming the member', (_, layout, kind, message) => {
    const zip = joinZip(layout());
    expect(refusalOf(() => BoundedZip.open(zip).read('b.wav'))).toEqual({ kind, message });
  });
});

describe('BoundedZip refuses an end record that disagrees with its directory', () => {
  const zip = joinZip(base());
  it.each([
    [0, 'the central directory does not match its end record, which lists 0 members'],
    [1, 'the central directory does not match its end record, which lists 1 member'],
    [2, 'the central directory does not match its end record, which lists 2 members'],
    [4, 'damaged central directory'],
  ])('an end record counting %i of 3 members', (count, message) => {
    expect(refusalOf(() => BoundedZip.open(withEndCount(zip, count)))).toEqual({
      kind: 'damaged',
      message,
    });
  });

  it.each([
    ['none, with a directory of no size at its start', 0, 0, 'start'],
    ['none, with a directory of no size at the end record', 0, 0, 'end'],
    ['one, with a directory the size of that one record', 1, 'one', 'start'],
  ] as const)('an end record counting %s', (_, count, size, offset) => {
    const out = withEndCount(zip, count);
    const view = new DataView(out.buffer);
    const end = out.length - 22;
    const start = view.getUint32(end + 16, true);
    const first = 46 + view.getUint16(start + 28, true) + view.getUint16(start + 30, true);
    view.setUint32(end + 12, size === 'one' ? first : 0, true);
    if (offset === 'end') view.setUint32(end + 16, end, true);
    expect(refusalOf(() => BoundedZip.open(out))?.kind).toBe('damaged');
  });

  it('reads an empty archive, whose end record counts none and whose directory is empty', () => {
    expect(BoundedZip.open(zipSync({})).entries).toEqual([]);
  });
});

describe('BoundedZip names records that share bytes before anything else they get wrong', () => {
  const marked = (layout: ZipLayout, of: number, size: number) => {
    layout.records[of] = { ...layout.records[of], size };
    return layout;
  };
  it.each<[string, () => ZipLayout]>([
    // The fuzz target's find: a size made 0xFFFFFFFF by its lies, then the record copied.
    [
      'a record marking its size ZIP64 without the field, copied',
      () => withSharedRecords(marked(base(), 1, 0xffffffff), 1, 1),
    ],
    [
      'a record whose ZIP64 field declares past 2^53, copied',
      () => withSharedRecords(withZip64Fields(base(), 1, ['size'], { size: 2 ** 60 }), 1, 1),
    ],
    [
      'a record marking its compressed size ZIP64 without the field, copied',
      () => {
        const layout = base();
        layout.records[1] = { ...layout.records[1], compressedSize: 0xffffffff };
        return withSharedRecords(layout, 1, 1);
      },
    ],
  ])('%s', (_, layout) => {
    expect(refusalOf(() => BoundedZip.open(joinZip(layout())))).toEqual({
      kind: 'malformed',
      message: 'b.wav and b-1.wav share the same bytes',
    });
  });
});

describe('BoundedZip refuses an archive with a second end record in its comment', () => {
  const evil = Uint8Array.from({ length: 500 }, (_, i) => (i * 7) & 0xff);
  const parts = () => splitZip(zipSync({ 'a.wav': sound, 'evil.wav': evil }));

  /**
   * The members, a directory listing evil.wav alone and four spare bytes, then a directory
   * listing a.wav whose end record ends the file, with a second end record in its comment
   * pointing at the evil.wav directory.
   */
  const hiddenDirectory = () => withHiddenDirectory(parts(), [1]);

  /** The bytes of a central directory holding `records` alone, and an end record for it at `at`. */
  function directoryOf(records: ZipLayout['records'], at: number) {
    const alone = joinZip({ body: new Uint8Array(at), records, comment: new Uint8Array(0) });
    return {
      records: alone.subarray(at, alone.length - 22),
      end: alone.subarray(alone.length - 22),
    };
  }

  /** A directory listing a.wav, whose end record's comment is a whole directory for evil.wav. */
  function directoryInComment(): Uint8Array {
    const layout = parts();
    const [a, evilRecord] = layout.records;
    const inComment = layout.body.length + 46 + 5 + 22;
    const hidden = directoryOf([evilRecord], inComment);
    return joinZip({
      body: layout.body,
      records: [a],
      comment: Uint8Array.from([...hidden.records, ...hidden.end]),
    });
  }

  it('refuses the archive Python refuses, which the last end record reads as evil.wav', () => {
    const zip = hiddenDirectory();
    expect(pythonList(zip)).toBe('refused: Bad magic number for central directory');
    expect(pythonList(joinZip(parts()))).toBe('a.wav evil.wav');
    expect(refusalOf(() => BoundedZip.open(zip))).toEqual({
      kind: 'damaged',
      message:
        'the archive has two end records, one in the comment of the other, so it reads two ways',
    });
  });

  it('refuses an end record whose comment is a whole second directory', () => {
    const zip = directoryInComment();
    // Python takes the last end record and reads evil.wav; the record ending the file lists a.wav.
    expect(pythonList(zip)).toBe('evil.wav');
    expect(refusalOf(() => BoundedZip.open(zip))?.kind).toBe('damaged');
  });

  it.each<[string, () => Uint8Array]>([
    [
      'a comment of plain text',
      () => joinZip({ ...parts(), comment: new TextEncoder().encode('made by a sampler') }),
    ],
    // An archive stored inside another ends with an end record of its own, well before the
    // outer one: its comment does not reach the end of the file.
    [
      'a stored archive as a member',
      () =>
        zipSync({ 'pack.zip': [zipSync({ 'inner.wav': sound }), { level: 0 }], 'a.wav': sound }),
    ],
  ])('reads an archive with %s', (_, make) => {
    const zip = make();
    const names = BoundedZip.open(zip).entries.map((entry) => entry.name);
    expect(names.join(' ')).toBe(pythonList(zip));
  });
});
