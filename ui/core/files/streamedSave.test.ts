// Saving a ZIP piece by piece: every write to the host stays within one piece however large the
// archive, the chosen file appears only once complete (read back by Python's zipfile), a
// failure or an abort leaves it as it was with no temporary behind, and a user's own
// "<name>.partial" beside it is never read, written or removed.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { SAVE_PIECE, saveStreamed } from './streamedSave';
import { installFakeDesktop, type FakeDesktop } from '../testing/fakeDesktop';
import { writeZip, type ZipMember } from '../archives/zipWriter';

const TARGET = '/home/u/Music/stems.zip';
/** The user's own file, named as an older save's temporary was. */
const USERS_PARTIAL = `${TARGET}.partial`;
const USERS_BYTES = new TextEncoder().encode('the user keeps this');
const FILTERS = [{ name: 'ZIP Archive', extensions: ['zip'] }];

/** Members of about `mebibytes` MiB: a folder, a small file and large patterned ones. */
function members(mebibytes: number): ZipMember[] {
  const big = (seed: number) => {
    const bytes = new Uint8Array(mebibytes * 512 * 1024 + seed);
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 31 + seed) & 0xff;
    return bytes;
  };
  return [
    { name: 'Scene_01/', data: new Uint8Array(0) },
    { name: 'Scene_01/Mix.wav', data: new TextEncoder().encode('RIFF tiny') },
    { name: 'Scene_01/Group_A.wav', data: big(1) },
    { name: 'Scene_01/Group_B.wav', data: () => big(2) },
  ];
}

/** Python's zipfile: whether every member checks out, and each name with its size and CRC. */
function pythonListing(bytes: Uint8Array): { bad: string | null; files: [string, number][] } {
  const file = join(mkdtempSync(join(tmpdir(), 'streamed-zip-')), 'out.zip');
  writeFileSync(file, bytes);
  const script = [
    'import json, sys, zipfile',
    'z = zipfile.ZipFile(sys.argv[1])',
    'print(json.dumps({"bad": z.testzip(), "files": [[i.filename, i.file_size] for i in z.infolist()]}))',
  ].join('\n');
  return JSON.parse(execFileSync('python3', ['-c', script, file], { encoding: 'utf8' }));
}

/** The number of bytes a Base64 text carries. */
const base64Length = (text: string) =>
  (text.length / 4) * 3 - (text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0);

describe('saveStreamed with a stored ZIP on the desktop', () => {
  let desk: FakeDesktop;
  const callsOf = (name: string) => desk.host.calls.filter((c) => c.name === name);
  const writes = () => callsOf('plugin:fs|write').map((c) => base64Length(String(c.args.data)));
  /** What is in the chosen file's folder besides the chosen file and the user's own. */
  const leftovers = () => [...desk.files.keys()].filter((p) => p !== TARGET && p !== USERS_PARTIAL);
  const expectUsersFileUntouched = () => {
    expect(desk.files.get(USERS_PARTIAL)).toEqual(USERS_BYTES);
    for (const call of desk.host.calls)
      expect(Object.values(call.args), call.name).not.toContain(USERS_PARTIAL);
  };

  beforeEach(() => {
    desk = installFakeDesktop();
    desk.host.handle('plugin:dialog|save', () => TARGET);
    desk.files.set(USERS_PARTIAL, USERS_BYTES);
  });
  afterEach(() => desk.uninstall());

  it.each([1, 4])(
    'a %i MiB archive travels in pieces of at most one piece and reads back whole',
    async (mebibytes) => {
      const result = await saveStreamed('stems.zip', FILTERS, (write) =>
        writeZip(members(mebibytes), write),
      );
      expect(result).toEqual({ outcome: 'saved', path: TARGET });
      expect(callsOf('plugin:fs|open').map((c) => c.args)).toEqual([
        { path: TARGET, options: { temporary: true } },
      ]);
      expect(Math.max(...writes())).toBeLessThanOrEqual(SAVE_PIECE);
      expect(writes().length).toBeGreaterThan(mebibytes);
      expect(callsOf('plugin:fs|rename').map((c) => c.args.newPath)).toEqual([TARGET]);
      expect(leftovers()).toEqual([]);
      expectUsersFileUntouched();
      const listing = pythonListing(desk.files.get(TARGET)!);
      expect(listing.bad).toBeNull();
      expect(listing.files).toEqual([
        ['Scene_01/', 0],
        ['Scene_01/Mix.wav', 9],
        ['Scene_01/Group_A.wav', mebibytes * 512 * 1024 + 1],
        ['Scene_01/Group_B.wav', mebibytes * 512 * 1024 + 2],
      ]);
    },
  );

  it('a write that fails half-way leaves the chosen file as it was and no temporary', async () => {
    desk.files.set(TARGET, new Uint8Array([7, 7, 7]));
    let written = 0;
    desk.host.handle('plugin:fs|write', () => {
      if (++written === 3) throw 'failed to write: disk full';
      return SAVE_PIECE;
    });
    const saving = saveStreamed('stems.zip', FILTERS, (write) => writeZip(members(4), write));
    await expect(saving).rejects.toThrow(
      `stems.zip was not saved: failed to write: disk full. Nothing was changed at ${TARGET}.`,
    );
    expect(desk.files.get(TARGET)).toEqual(new Uint8Array([7, 7, 7]));
    expect(leftovers()).toEqual([]);
    expectUsersFileUntouched();
  });

  it("a folder in the chosen file's place fails before anything is written", async () => {
    desk.dirs.add(TARGET);
    const saving = saveStreamed('stems.zip', FILTERS, (write) => writeZip(members(1), write));
    await expect(saving).rejects.toThrow(
      `stems.zip was not saved: failed to make a temporary file beside ${TARGET}: Is a directory. Nothing was changed at ${TARGET}.`,
    );
    expect(writes()).toEqual([]);
    expect(leftovers()).toEqual([]);
    expectUsersFileUntouched();
  });

  it('an abort while the archive is made is passed on and removes the temporary', async () => {
    const abort = new Error('The export was stopped.');
    abort.name = 'AbortError';
    const saving = saveStreamed('stems.zip', FILTERS, async (write) => {
      await write(new Uint8Array(10));
      throw abort;
    });
    await expect(saving).rejects.toBe(abort);
    expect(desk.files.has(TARGET)).toBe(false);
    expect(leftovers()).toEqual([]);
    expectUsersFileUntouched();
  });

  it('a dismissed dialog answers "cancelled" and makes nothing', async () => {
    desk.host.handle('plugin:dialog|save', () => null);
    let made = false;
    const result = await saveStreamed('stems.zip', FILTERS, async () => {
      made = true;
    });
    expect(result).toEqual({ outcome: 'cancelled' });
    expect(made).toBe(false);
    expect([...desk.files.keys()]).toEqual([USERS_PARTIAL]);
  });
});

describe('writeZip', () => {
  it('hands on no piece larger than one slice plus its headers, whatever the member size', async () => {
    for (const mebibytes of [2, 8]) {
      let largest = 0;
      let total = 0;
      await writeZip(members(mebibytes), async (piece) => {
        largest = Math.max(largest, piece.length);
        total += piece.length;
      });
      expect(total).toBeGreaterThan(mebibytes * 1024 * 1024);
      expect(largest).toBeLessThanOrEqual(1024 * 1024 + 1024);
    }
  });
});

describe('saveStreamed in the browser', () => {
  it('downloads the pieces as they were handed over, though the maker reuses its buffer', async () => {
    const handed: Blob[] = [];
    Object.assign(URL, {
      createObjectURL: (blob: Blob) => (handed.push(blob), 'blob:zip'),
      revokeObjectURL: () => undefined,
    });
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = () => undefined;
    try {
      const result = await saveStreamed('samples.zip', FILTERS, async (write) => {
        const buffer = new Uint8Array(3);
        for (const value of [1, 2, 3]) {
          buffer.fill(value);
          await write(buffer);
        }
      });
      expect(result).toEqual({ outcome: 'downloaded' });
    } finally {
      HTMLAnchorElement.prototype.click = click;
    }
    expect(Array.from(new Uint8Array(await handed[0].arrayBuffer()))).toEqual([
      1, 1, 1, 2, 2, 2, 3, 3, 3,
    ]);
  });
});
