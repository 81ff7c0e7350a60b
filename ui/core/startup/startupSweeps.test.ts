// Start-up sweeps: the leftovers of interrupted atomic writes go, nothing else does, and the
// registered sweeps' lines reach the caller.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeDesktop, type FakeDesktop } from '../testing/fakeDesktop';
import {
  interruptedWritesLine,
  isWriteLeftover,
  registerStartupSweep,
  resetStartupSweepsForTests,
  runStartupSweeps,
} from './startupSweeps';

let desk: FakeDesktop;
beforeEach(() => {
  desk = installFakeDesktop();
  resetStartupSweepsForTests();
});
afterEach(() => resetStartupSweepsForTests());

function put(path: string) {
  for (
    let p = path.slice(0, path.lastIndexOf('/'));
    p && p !== '/';
    p = p.slice(0, p.lastIndexOf('/'))
  )
    desk.dirs.add(p);
  desk.files.set(path, new Uint8Array(8));
}

describe('start-up sweeps', () => {
  it.each([
    ['.record.json.tw-a1B2c3', true],
    ['.P01.tar.tw-ZZZZZZ', true],
    ['record.json', false],
    ['.record.json.tw-short', false],
    ['notes.tw-a1B2c3', false],
    ['P01.ppak.partial', true],
    ['.partial', false],
    ['P01.partial.ppak', false],
  ])('%s is a leftover: %s', (name, leftover) => {
    expect(isWriteLeftover(name)).toBe(leftover);
  });

  it('removes the temporary files of unfinished writes in every library, keeps the rest', async () => {
    const kept = [
      '/data/app/project-library/p1/record.json',
      '/data/app/sample-packs/k1/s1.wav',
      '/data/app/other/.x.tw-a1B2c3',
    ];
    const leftovers = [
      '/data/app/project-library/p1/.record.json.tw-a1B2c3',
      '/data/app/sample-packs/k1/.s2.wav.tw-Q9w8E7',
      '/data/app/device-backups/.index.json.tw-000000',
      '/data/app/project-library/p1/project.ppak.partial',
    ];
    for (const path of [...kept, ...leftovers]) put(path);
    registerStartupSweep('a library', async () => 'One pack was removed.');
    registerStartupSweep('a quiet library', async () => null);
    registerStartupSweep('a broken library', async () => {
      throw new Error('disk gone');
    });
    desk.host.handle('take_interrupted_writes', () => []);
    expect(await runStartupSweeps()).toEqual(['One pack was removed.']);
    for (const path of kept) expect(desk.files.has(path)).toBe(true);
    for (const path of leftovers) expect(desk.files.has(path)).toBe(false);
  });

  it('tells first which saves the host found cut short at start', async () => {
    let asked = 0;
    desk.host.handle('take_interrupted_writes', () => {
      asked++;
      return [
        {
          target: '/home/u/Documents/notes.json',
          temporary: '/home/u/Documents/.notes.json.tw-a1B2c3',
          bytes: 4_000_000,
          targetExists: true,
        },
      ];
    });
    registerStartupSweep('a library', async () => 'One pack was removed.');
    expect(await runStartupSweeps()).toEqual([
      'Tamblewick was closed while saving notes.json (in /home/u/Documents), so it keeps what it held before; the unfinished copy was removed.',
      'One pack was removed.',
    ]);
    // Once per run, however often the shell asks.
    await runStartupSweeps();
    expect(asked).toBe(1);
  });

  it('tells once, first, that the host keeps no record of saves this run', async () => {
    const refusal =
      'Tamblewick cannot keep its record of saves under way this session: /c/write-journal is not a folder of its own (Too many levels of symbolic links). …';
    let asked = 0;
    desk.host.handle('take_write_journal_refusal', () => (asked++ === 0 ? refusal : null));
    desk.host.handle('take_interrupted_writes', () => []);
    registerStartupSweep('a library', async () => 'One pack was removed.');
    expect(await runStartupSweeps()).toEqual([refusal, 'One pack was removed.']);
    await runStartupSweeps();
    expect(asked).toBe(1);
  });
});

describe('the line for writes cut short', () => {
  const write = (target: string, targetExists = true) => ({
    target,
    temporary: `${target}.tw-a1B2c3`,
    bytes: 1,
    targetExists,
  });

  it.each([
    ['nothing', [], null],
    [
      'a new file',
      [write('/data/app/report.json', false)],
      'Tamblewick was closed while saving report.json (in /data/app), so it was never saved; the unfinished copy was removed.',
    ],
    [
      'files on Windows',
      [write('C:\\Users\\u\\Documents\\a.json')],
      'Tamblewick was closed while saving a.json (in C:\\Users\\u\\Documents), so it keeps what it held before; the unfinished copy was removed.',
    ],
    [
      'five files',
      ['a', 'b', 'c', 'd', 'e'].map((n) => write(`/x/${n}.json`)),
      'Tamblewick was closed while saving 5 files (a.json, b.json, c.json and 2 more), so each keeps what it held before (a new one was never saved); the unfinished copies were removed.',
    ],
    [
      'one file saved many times',
      Array.from({ length: 252 }, (_, i) => write('/x/a.txt', i === 0)),
      'Tamblewick was closed while saving a.txt (in /x), so it keeps what it held before; the unfinished copies were removed.',
    ],
    [
      'files of one name in two folders',
      [write('/x/a.txt'), write('/x/a.txt'), write('/y/a.txt'), write('/x/b.txt')],
      'Tamblewick was closed while saving 3 files (/x/a.txt, /y/a.txt, b.txt), so each keeps what it held before (a new one was never saved); the unfinished copies were removed.',
    ],
  ])('%s', (_, writes, line) => {
    expect(interruptedWritesLine(writes)).toBe(line);
  });
});
