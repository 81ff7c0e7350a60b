import { describe, expect, it } from 'vitest';
import type { AppDataFolder, BulkFileIO } from '../core';
import { trackSessionLog } from '../audio/testing/logLines';
import { newRecordFolderName, RecordFolders } from './recordFolders';

const logLines = trackSessionLog();
const uuid = (n: number) => `0000000${n}-0000-4000-8000-000000000000`;

/** A library folder of named sub-folders; `refuse` names paths whose removal fails. */
function libraryFolder(names: string[], refuse: string[] = []) {
  const present = new Set(names.map((n) => `/data/lib/${n}`));
  const io: BulkFileIO = {
    mkdir: async (path) => void present.add(path),
    exists: async (path) => present.has(path),
    remove: async (path) => {
      if (refuse.includes(path)) throw new Error('the disk said no');
      present.delete(path);
    },
    readFile: async () => new Uint8Array(0),
    writeFile: async () => undefined,
    readDir: async () => [...present].map((p) => p.slice('/data/lib/'.length)),
  };
  const folder: AppDataFolder = { io, root: '/data/lib' };
  const folders = new RecordFolders({
    root: 'lib',
    tag: '[Things]',
    noun: 'thing',
    failureLevel: 'warn',
  });
  folders.setStore({ get: async () => folder });
  return { folders, present };
}

describe('record folders', () => {
  it('visits each record-less folder in name order, once per id, and goes on past a failure', async () => {
    const { folders } = libraryFolder([
      `b__${uuid(2)}`,
      `a__${uuid(1)}`,
      `a__${uuid(3)}`,
      `known__${uuid(4)}`,
      `c__${uuid(5)}`,
      `skipped__${uuid(6)}`,
      `bad__${uuid(7)}`,
      'not-a-record',
      `d__${uuid(8)}`,
      `d__${uuid(9)}`,
    ]);
    const visited: string[] = [];
    const adopted = await folders.rescan({
      knownIds: async () => new Set(['known']),
      skip: (name) => name.startsWith('skipped'),
      visit: async (_folder, name, id) => {
        visited.push(name);
        if (id === 'bad') throw new Error('unreadable');
        return id === 'a' || id === 'c' ? 'adopted' : 'left';
      },
    });
    expect(visited).toEqual([
      `a__${uuid(1)}`,
      `b__${uuid(2)}`,
      `bad__${uuid(7)}`,
      `c__${uuid(5)}`,
      `d__${uuid(8)}`,
      `d__${uuid(9)}`,
    ]);
    expect(adopted).toBe(2);
    expect(logLines('warn')).toEqual([
      `[Things] Could not adopt folder bad__${uuid(7)}: unreadable`,
    ]);
    expect(logLines('info')).toEqual(['[Things] Rescan adopted 2 orphaned thing(s)']);
  });

  it('answers no orphans without a library folder, or when it cannot be listed', async () => {
    const none = new RecordFolders({ root: 'lib', tag: '[T]', noun: 't', failureLevel: 'warn' });
    none.setStore({ get: async () => null });
    expect(await none.orphans(async () => new Set())).toBeNull();
    const { folders } = libraryFolder([`a__${uuid(1)}`]);
    const folder = (await folders.folder())!;
    folder.io.readDir = async () => {
      throw new Error('gone');
    };
    const visit = async () => 'adopted' as const;
    expect(await folders.rescan({ knownIds: async () => new Set(), visit })).toBe(0);
  });

  it('removes a folder, and only logs a removal that fails', async () => {
    const name = newRecordFolderName('rec');
    expect(name).toMatch(/^rec__[0-9a-f]{8}-[0-9a-f-]{27}$/);
    const { folders, present } = libraryFolder([name, 'stuck'], ['/data/lib/stuck']);
    await folders.remove(name);
    await folders.remove(undefined);
    await folders.remove('stuck');
    expect([...present]).toEqual(['/data/lib/stuck']);
    expect(logLines('warn')).toEqual([
      '[Things] Failed to remove spilled folder stuck: the disk said no',
    ]);
  });
});
