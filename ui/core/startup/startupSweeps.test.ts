// Start-up sweeps: the leftovers of interrupted atomic writes go, nothing else does, and the
// registered sweeps' lines reach the caller.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeDesktop, type FakeDesktop } from '../testing/fakeDesktop';
import {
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
    expect(await runStartupSweeps()).toEqual(['One pack was removed.']);
    for (const path of kept) expect(desk.files.has(path)).toBe(true);
    for (const path of leftovers) expect(desk.files.has(path)).toBe(false);
  });
});
