import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  BULK_IO_CHUNK_SIZE,
  createAppDataFolderStore,
  createBulkFileIO,
  createWriteQueue,
  joinPath,
  resolveStoredDir,
} from './libraryStorage';
import { hostFs } from '../../host';
import { clearSessionLogForTests, getSessionLogEntries } from '../diagnostics/sessionLog';
import { installFakeDesktop, type FakeDesktop } from '../testing/fakeDesktop';

describe('paths', () => {
  it('joins non-empty parts and collapses slashes', () => {
    expect(joinPath('a/', '', '/b')).toBe('a/b');
    expect(joinPath('/root', 'x')).toBe('/root/x');
  });

  it.each([
    ['x/y/abc__123', '/root/abc__123'],
    ['abc__123/', '/root/abc__123'],
    ['C:/old/library/abc__1', '/root/abc__1'],
  ])('resolves %j under the current root by its last segment', (stored, resolved) => {
    expect(resolveStoredDir('/root', stored)).toBe(resolved);
  });

  it.each(['', '/', '.', '..', 'a/..', 'x/./', 'a\\..\\b', '..\\'])(
    'refuses %j instead of resolving to the root or above',
    (stored) => {
      expect(() => resolveStoredDir('/root', stored)).toThrow(/Refusing stored folder name/);
    },
  );
});

describe('write queue', () => {
  it('runs tasks one after another, passes each its own result or error, and goes on after a failure', async () => {
    const queue = createWriteQueue();
    const order: string[] = [];
    const task =
      (name: string, ms: number, fail = false) =>
      () =>
        new Promise<string>((resolve, reject) =>
          setTimeout(() => {
            order.push(name);
            if (fail) reject(new Error(name));
            else resolve(name);
          }, ms),
        );
    const a = queue.run(task('a', 30));
    const b = queue.run(task('b', 1, true));
    const c = queue.run(task('c', 1));
    await expect(a).resolves.toBe('a');
    await expect(b).rejects.toThrow('b');
    await expect(c).resolves.toBe('c');
    expect(order).toEqual(['a', 'b', 'c']);
  });

  it('does not start a task before the previous one settled', async () => {
    const queue = createWriteQueue();
    let running = 0;
    let maxRunning = 0;
    const task = async () => {
      running++;
      maxRunning = Math.max(maxRunning, running);
      await new Promise((r) => setTimeout(r, 2));
      running--;
    };
    await Promise.all([1, 2, 3, 4].map(() => queue.run(task)));
    expect(maxRunning).toBe(1);
  });
});

describe('bulk file I/O', () => {
  let desk: FakeDesktop;
  beforeEach(() => {
    desk = installFakeDesktop();
    clearSessionLogForTests();
  });
  afterEach(() => desk.uninstall());

  const bytes = (n: number) => Uint8Array.from({ length: n }, (_, i) => (i * 7) & 0xff);
  const callsOf = (name: string) => desk.host.calls.filter((c) => c.name === `plugin:fs|${name}`);

  it('moves a file of exactly the piece size in one call, and one byte more in pieces', async () => {
    const io = createBulkFileIO(hostFs, 8);
    await io.writeFile('/d/a', bytes(8));
    expect(callsOf('write_file')).toHaveLength(1);
    expect(await io.readFile('/d/a')).toEqual(bytes(8));
    expect(callsOf('read_file')).toHaveLength(1);

    desk.host.calls.length = 0;
    await io.writeFile('/d/b', bytes(9));
    expect(callsOf('write_file')).toHaveLength(0);
    expect(callsOf('write').map((c) => (c.args.data as string).length)).toEqual([12, 4]);
    expect(await io.readFile('/d/b')).toEqual(bytes(9));
    expect(callsOf('read').map((c) => c.args.len)).toEqual([8, 1]);
    expect(callsOf('open')).toHaveLength(2);
    expect(desk.host.calls.filter((c) => c.name === 'plugin:resources|close')).toHaveLength(2);
  });

  it('uses 4 MiB pieces by default', async () => {
    const io = createBulkFileIO(hostFs);
    await io.writeFile('/d/big', bytes(BULK_IO_CHUNK_SIZE + 1));
    expect(callsOf('write')).toHaveLength(2);
    expect((await io.readFile('/d/big')).length).toBe(BULK_IO_CHUNK_SIZE + 1);
  });

  it('reports a short read with sizes and path, and closes the file', async () => {
    const io = createBulkFileIO(hostFs, 4);
    desk.files.set('/d/s', bytes(10));
    desk.host.handle('plugin:fs|stat', () => ({ size: 12 }));
    await expect(io.readFile('/d/s')).rejects.toThrow(
      'Short read: expected 12 bytes, got 10 (/d/s)',
    );
    expect(desk.host.calls.filter((c) => c.name === 'plugin:resources|close')).toHaveLength(1);
  });

  it('fails a zero-byte write and leaves the previous contents intact', async () => {
    const io = createBulkFileIO(hostFs, 4);
    desk.files.set('/d/keep', bytes(3));
    desk.host.handle('plugin:fs|write', () => 0);
    await expect(io.writeFile('/d/keep', bytes(10))).rejects.toThrow(
      'Zero-byte write at offset 0 (/d/keep)',
    );
    expect(desk.files.get('/d/keep')).toEqual(bytes(3));
    expect([...desk.files.keys()]).toEqual(['/d/keep']);
  });

  it('streams through a temporary the host makes, and never touches a file named after the target', async () => {
    const io = createBulkFileIO(hostFs, 4);
    const mine = bytes(5).reverse();
    desk.files.set('/d/big.partial', mine);
    await io.writeFile('/d/big', bytes(10));
    desk.host.handle('plugin:fs|write', () => {
      throw { kind: 'io', message: 'failed to write: No space left on device' };
    });
    await expect(io.writeBlob!('/d/big', new Blob([bytes(12) as BlobPart]))).rejects.toThrow(
      'No space left on device',
    );
    expect(desk.files.get('/d/big')).toEqual(bytes(10));
    expect(desk.files.get('/d/big.partial')).toEqual(mine);
    expect([...desk.files.keys()].sort()).toEqual(['/d/big', '/d/big.partial']);
    const opened = callsOf('open').map((c) => c.args);
    expect(opened).toEqual([
      { path: '/d/big', options: { temporary: true } },
      { path: '/d/big', options: { temporary: true } },
    ]);
    expect(callsOf('remove').map((c) => c.args.path)).toEqual(['/d/.big.tw-000002']);
  });

  it('falls back to whole-file calls when open is refused, warning once per kind', async () => {
    const io = createBulkFileIO(hostFs, 4);
    desk.host.handle('plugin:fs|open', () => {
      throw 'forbidden path: /home/me/x';
    });
    await io.writeFile('/d/x', bytes(10));
    await io.writeFile('/d/y', bytes(10));
    expect(await io.readFile('/d/x')).toEqual(bytes(10));
    const warnings = getSessionLogEntries()
      .filter((e) => e.level === 'warn')
      .map((e) => e.message);
    expect(warnings).toEqual([
      '[BulkFileIO] fs.open refused; using whole-file IO instead: forbidden path: <path>',
    ]);
  });

  it('writes a blob in pieces without needing it whole', async () => {
    const io = createBulkFileIO(hostFs, 4);
    await io.writeBlob!('/d/blob', new Blob([bytes(10) as BlobPart]));
    expect(desk.files.get('/d/blob')).toEqual(bytes(10));
    expect(callsOf('write')).toHaveLength(3);
  });

  it('gives each library a folder handle under the app data folder, resolved once', async () => {
    const store = createAppDataFolderStore('project-library');
    const first = store.get();
    expect(store.get()).toBe(first);
    expect((await first)?.root).toBe('/data/app/project-library');
  });
});

describe('outside the host', () => {
  it('has no library folders', async () => {
    expect(await createAppDataFolderStore('sample-packs').get()).toBeNull();
  });
});
