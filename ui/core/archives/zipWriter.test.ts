// The ZIP writer: what it writes passes Info-ZIP's `unzip -t`, reads back in Python's zipfile
// with the methods, names and dates asked for, and reads back through the bounded reader; the
// streamed form writes the same bytes as the whole one; what no ZIP can hold is refused.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { BoundedZip } from './boundedZip';
import { writeZip, zipBytes, ZIP_SLICE, type ZipEntry, type ZipMember } from './zipWriter';

const text = (value: string) => new TextEncoder().encode(value);

/** Bytes that deflate well, `length` long. */
function patterned(length: number, seed = 0): Uint8Array {
  const bytes = new Uint8Array(length);
  for (let i = 0; i < length; i++) bytes[i] = ((i >> 4) * 7 + seed) & 0xff;
  return bytes;
}

interface PythonEntry {
  name: string;
  method: number;
  size: number;
  packed: number;
  date: number[];
  folder: boolean;
  utf8: boolean;
}

function saved(bytes: Uint8Array): string {
  const file = join(mkdtempSync(join(tmpdir(), 'zip-writer-')), 'out.zip');
  writeFileSync(file, bytes);
  return file;
}

/** Python's zipfile: the first damaged member (null for none) and every entry as it reads it. */
function pythonRead(bytes: Uint8Array): { bad: string | null; entries: PythonEntry[] } {
  const script = [
    'import json, sys, zipfile',
    'z = zipfile.ZipFile(sys.argv[1])',
    'print(json.dumps({"bad": z.testzip(), "entries": [{"name": i.filename,',
    ' "method": i.compress_type, "size": i.file_size, "packed": i.compress_size,',
    ' "date": list(i.date_time), "folder": i.is_dir(), "utf8": bool(i.flag_bits & 0x800)}',
    ' for i in z.infolist()]}))',
  ].join('\n');
  return JSON.parse(execFileSync('python3', ['-c', script, saved(bytes)], { encoding: 'utf8' }));
}

const AT = Date.UTC(2026, 2, 4, 5, 6, 8);

const ENTRIES: ZipEntry[] = [
  { name: 'Kit/', data: new Uint8Array(0) },
  { name: 'Kit/kick.wav', data: patterned(70_000), level: 0 },
  { name: 'Kit/snare.wav', data: patterned(50_000, 3), level: 9 },
  { name: 'Kit/Größe ドラム.txt', data: text('names in UTF-8') },
  { name: 'empty.txt', data: new Uint8Array(0), level: 6 },
];

describe('zipBytes', () => {
  it('writes stored and deflated members that unzip, zipfile and the bounded reader take', () => {
    const bytes = zipBytes(ENTRIES, { level: 6, modifiedAt: AT, utcTimes: true });
    expect(execFileSync('unzip', ['-t', saved(bytes)], { encoding: 'utf8' })).toMatch(
      /No errors detected/,
    );
    const read = pythonRead(bytes);
    expect(read.bad).toBeNull();
    // [name, method (0 stored, 8 deflated), size, folder]: a member names its own level, the
    // archive's level stands for the rest, and an empty member is stored whatever is asked
    expect(read.entries.map((e) => [e.name, e.method, e.size, e.folder])).toEqual([
      ['Kit/', 0, 0, true],
      ['Kit/kick.wav', 0, 70_000, false],
      ['Kit/snare.wav', 8, 50_000, false],
      ['Kit/Größe ドラム.txt', 8, 14, false],
      ['empty.txt', 0, 0, false],
    ]);
    expect(read.entries[2].packed).toBeLessThan(50_000 / 10);
    expect(read.entries.every((e) => e.utf8 && e.date.join() === '2026,3,4,5,6,8')).toBe(true);

    const zip = BoundedZip.open(bytes);
    for (const entry of ENTRIES.filter((e) => !e.name.endsWith('/')))
      expect(zip.read(entry.name)).toEqual(entry.data);
  });

  it('dates members in local time unless asked for UTC', () => {
    const at = new Date(2031, 11, 30, 23, 58, 30).getTime();
    const [entry] = pythonRead(
      zipBytes([{ name: 'a', data: text('a') }], { modifiedAt: at }),
    ).entries;
    expect(entry.date).toEqual([2031, 12, 30, 23, 58, 30]);
  });

  it('reports the share of member bytes written after each member', () => {
    const seen: number[] = [];
    zipBytes(
      [
        { name: 'a', data: new Uint8Array(100) },
        { name: 'b', data: new Uint8Array(300) },
      ],
      { level: 6, onProgress: (percent) => seen.push(percent) },
    );
    expect(seen).toEqual([25, 100]);
  });

  it.each([
    [
      'a second member of the same name',
      [{ name: 'a' }, { name: 'a' }],
      /Duplicate archive member: a/,
    ],
    ['a level outside 0 to 9', [{ name: 'a', level: 10 }], /level 10 is not one of 0 to 9/],
    ['a name longer than a ZIP holds', [{ name: 'n'.repeat(70_000) }], /limited to 4 GiB/],
  ])('refuses %s', (_what, members, message) => {
    const entries = members.map((m) => ({ data: text('x'), ...m }));
    expect(() => zipBytes(entries)).toThrow(message);
  });

  it('refuses more members than the end record can count', () => {
    const entries = Array.from({ length: 65_535 }, (_, i) => ({
      name: `${i}`,
      data: new Uint8Array(0),
    }));
    expect(() => zipBytes(entries)).toThrow(/65,534 members/);
    expect(BoundedZip.open(zipBytes(entries.slice(0, 65_534))).entries).toHaveLength(65_534);
  });
});

describe('writeZip', () => {
  it('hands on the bytes zipBytes makes, in slices, making each member only at its turn', async () => {
    const big = { name: 'big.bin', data: patterned(2 * ZIP_SLICE + 5) };
    const pieces: Uint8Array[] = [];
    // how many pieces were written when each member given as a function was made
    const madeAfter: [string, number][] = [];
    const members: ZipMember[] = [...ENTRIES, big].map((entry) => ({
      ...entry,
      data: entry.name.endsWith('.wav')
        ? () => (madeAfter.push([entry.name, pieces.length]), entry.data)
        : entry.data,
    }));
    await writeZip(members, async (piece) => void pieces.push(piece.slice()), { modifiedAt: AT });
    // folder header; kick's header and its one slice; then snare is made
    expect(madeAfter).toEqual([
      ['Kit/kick.wav', 1],
      ['Kit/snare.wav', 3],
    ]);
    expect(Math.max(...pieces.map((p) => p.length))).toBe(ZIP_SLICE);
    const streamed = Buffer.concat(pieces);
    expect(streamed.equals(zipBytes([...ENTRIES, big], { modifiedAt: AT }))).toBe(true);
    expect(pythonRead(streamed).bad).toBeNull();
  });

  it('stops at a failed write and passes its error on', async () => {
    let writes = 0;
    const failing = writeZip(ENTRIES, async () => {
      writes += 1;
      if (writes === 3) throw new Error('disk full');
    });
    await expect(failing).rejects.toThrow('disk full');
    expect(writes).toBe(3);
  });
});
