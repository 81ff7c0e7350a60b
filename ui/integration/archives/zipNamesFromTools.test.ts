// Member names of archives made by other tools, read back by the program's one ZIP reader:
// Info-ZIP's `zip` (UTF-8 bytes, no UTF-8 flag), Python's zipfile (the flag), and a zipfile
// archive storing a code page 437 name with an Info-ZIP Unicode path field beside it.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { BoundedZip } from '../../core';
import { readPackZip } from '../../packs-network';

const folder = mkdtempSync(join(tmpdir(), 'tw-zip-names-'));
afterAll(() => rmSync(folder, { recursive: true, force: true }));

const NAME = 'sounds/002 pädé long.wav';
const CONTENT = Buffer.from('RIFF and a few bytes');

/** Writes an archive with Python's zipfile: `stored` chooses how the name is stored. */
function pythonZip(
  file: string,
  stored: 'flag' | 'cp437+field' | 'cp437' | 'cp437+stale',
): Uint8Array {
  const script = `
import struct, sys, zipfile, zlib
name, mode, out = sys.argv[1], sys.argv[2], sys.argv[3]
class Info(zipfile.ZipInfo):
    def _encodeFilenameFlags(self):
        if mode == 'flag':
            return super()._encodeFilenameFlags()
        return self.filename.encode('cp437'), self.flag_bits & ~0x800
info = Info(name)
if mode in ('cp437+field', 'cp437+stale'):
    stored = name.encode('cp437') if mode == 'cp437+field' else b'another name'
    unicode = name.replace('.wav', ' long.wav').encode('utf-8')
    field = struct.pack('<BI', 1, zlib.crc32(stored)) + unicode
    info.extra = struct.pack('<HH', 0x7075, len(field)) + field
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr(info, sys.stdin.buffer.read())
`;
  const path = join(folder, file);
  execFileSync('python3', ['-c', script, NAME.replace(' long', ''), stored, path], {
    input: CONTENT,
  });
  return new Uint8Array(readFileSync(path));
}

/** Zips a folder holding NAME with Info-ZIP's `zip`, as a user re-zipping a pack would. */
function infoZip(): Uint8Array {
  const source = join(folder, 'source');
  mkdirSync(join(source, 'sounds'), { recursive: true });
  writeFileSync(join(source, NAME), CONTENT);
  const path = join(folder, 'infozip.zip');
  execFileSync('zip', ['-q', '-r', path, 'sounds'], {
    cwd: source,
    env: { ...process.env, LC_ALL: 'C.UTF-8' },
  });
  return new Uint8Array(readFileSync(path));
}

describe('member names of archives made by other tools', () => {
  it.each<[string, () => Uint8Array, string]>([
    ["Info-ZIP's zip (UTF-8 bytes without the flag)", infoZip, NAME],
    [
      "Python's zipfile (the UTF-8 flag)",
      () => pythonZip('flag.zip', 'flag'),
      'sounds/002 pädé.wav',
    ],
    [
      'a code page 437 name with a Unicode path field',
      () => pythonZip('field.zip', 'cp437+field'),
      NAME,
    ],
    ['a code page 437 name alone', () => pythonZip('cp437.zip', 'cp437'), 'sounds/002 pädé.wav'],
    [
      'a Unicode path field written for another name',
      () => pythonZip('stale.zip', 'cp437+stale'),
      'sounds/002 pädé.wav',
    ],
  ])('reads %s', async (_, make, name) => {
    const bytes = make();
    const zip = BoundedZip.open(bytes);
    expect(zip.files.map((entry) => entry.name)).toEqual([name]);
    expect(Buffer.from(zip.read(name)).equals(CONTENT)).toBe(true);
    // What a user sees: the pack import names the sample after the member.
    const { sources } = readPackZip(bytes);
    expect(sources.map((source) => source.displayName)).toEqual([
      name.slice('sounds/'.length, -'.wav'.length),
    ]);
  });
});
