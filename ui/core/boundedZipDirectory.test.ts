// The central directory as the one ZIP reader reads it: sizes and offsets a record gives in
// its ZIP64 field, and an end record whose count must agree with the directory it ends.
import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { zipSync } from 'fflate';
import {
  joinZip,
  splitZip,
  withEndCount,
  withZip64Fields,
  type Zip64Field,
  type ZipLayout,
} from '../testing/archives/zipLayout';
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
