// The hostile table's hand-made tars and ZIP64 archive, read by Python's tarfile and zipfile:
// each fixture holds what its row says it holds, so a reader that refuses it refuses a real
// case, not a slip of the table.
import { execFileSync } from 'node:child_process';
import { unzipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import {
  hostileArchives,
  pcmOf,
  PROJECT_TAR,
  SOUND,
  wavOf,
} from '../../testing/archives/hostileArchives';

const rows = new Map(hostileArchives().map((row) => [row.name, row.bytes]));
const member = (row: string, name: string) => unzipSync(rows.get(row)!)[name];

const PAD_HEADER = `
import json, sys, tarfile
block = sys.stdin.buffer.read()[512:1024]
info = tarfile.TarInfo.frombuf(block, "utf-8", "surrogateescape")
print(json.dumps({"name": info.name, "size": str(info.size), "type": info.type.decode(), "link": info.linkname}))
`;

/** The first pad's header ("pads/a/p01", at byte 512) as Python's tarfile reads it. */
const pythonPadHeader = (tar: Uint8Array) =>
  JSON.parse(execFileSync('python3', ['-c', PAD_HEADER], { input: tar, encoding: 'utf8' }));

describe("the table's project tars, as Python's tarfile reads their first pad", () => {
  it.each([
    ['a project tar whose pad declares 2^62 bytes in base-256', (2n ** 62n).toString(), '0', ''],
    ['a project tar whose pad declares a negative size', '-512', '0', ''],
    ['a project tar holding a symbolic link', '0', '2', '../../etc/passwd'],
    ['a project tar holding a hard link', '0', '1', 'settings'],
  ])('%s', (row, size, type, link) => {
    expect(pythonPadHeader(member(row, PROJECT_TAR))).toEqual({
      name: 'pads/a/p01',
      size,
      type,
      link,
    });
  });
});

const ZIP_READ = `
import io, sys, zipfile
with zipfile.ZipFile(io.BytesIO(sys.stdin.buffer.read())) as z:
    info = z.getinfo(sys.argv[1])
    sys.stdout.write(f"{info.file_size} {z.read(sys.argv[1]).hex()}")
`;

describe("the table's ZIP64 archive, as Python's zipfile reads it", () => {
  it('gives the sound its true size and bytes through the ZIP64 field', () => {
    const zip = rows.get('a sound whose sizes are in its ZIP64 field')!;
    const out = execFileSync('python3', ['-c', ZIP_READ, SOUND], { input: zip, encoding: 'utf8' });
    const sound = wavOf(pcmOf(2));
    expect(out).toBe(`${sound.length} ${Buffer.from(sound).toString('hex')}`);
    // and the central record itself carries the marker, not the size
    const view = new DataView(zip.buffer, zip.byteOffset);
    const at = new TextDecoder('latin1').decode(zip).lastIndexOf(SOUND) - 46;
    expect([view.getUint32(at + 20, true), view.getUint32(at + 24, true)]).toEqual([
      0xffffffff, 0xffffffff,
    ]);
  });
});
