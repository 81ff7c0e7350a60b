// The backup library in a browser (bytes in the record) and in the desktop app (bytes in a
// folder of the fake desktop's file system): retention, tags, reads, deletes and rescans.
import 'fake-indexeddb/auto';
import { deleteDB } from 'idb';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createAppDataFolderStore, LIBRARY_ROOTS, zipBytes } from '../../core';
import { installFakeDesktop, type FakeDesktop } from '../../core/testing/fakeDesktop';
import { closeLibraryDatabaseForTests, LIBRARY_DB_NAME, openLibraryDatabase } from '../../library';
import {
  DEVICE_BACKUPS_STORE,
  deleteDeviceBackup,
  getDeviceBackupsSize,
  getLatestDeviceBackup,
  listDeviceBackups,
  readDeviceBackupData,
  rescanDeviceBackups,
  saveDeviceBackup,
  setDeviceBackupFolderStore,
  sweepUnfinishedBackupSaves,
  updateDeviceBackup,
} from './deviceBackupLibrary';

const ROOT = '/data/app/device-backups';
const DAY = 86_400_000;

const save = (serial: string, createdAt: number, bytes = new Uint8Array([createdAt % 251])) =>
  saveDeviceBackup({
    data: bytes,
    serial,
    model: 'EP-133',
    createdAt,
    filename: `b${createdAt}.pak`,
    appVersion: '1.2.3',
  });

const ids = (list: Array<{ createdAt: number }>) => list.map((b) => b.createdAt);

beforeEach(async () => {
  await closeLibraryDatabaseForTests();
  await deleteDB(LIBRARY_DB_NAME);
});

describe('in a browser', () => {
  beforeEach(() => setDeviceBackupFolderStore({ get: async () => null }));

  it('keeps every pinned backup and the five newest others per serial', async () => {
    const pinnedOld = await save('A', 1 * DAY);
    await updateDeviceBackup(pinnedOld.id, { pinned: true });
    for (let day = 2; day <= 6; day++) await save('A', day * DAY);
    await save('B', 3 * DAY);
    const newest = await save('A', 7 * DAY);
    expect(ids(await listDeviceBackups('A'))).toEqual([7, 6, 5, 4, 3, 1].map((d) => d * DAY));
    expect(ids(await listDeviceBackups('B'))).toEqual([3 * DAY]);
    expect((await getLatestDeviceBackup('A'))?.id).toBe(newest.id);
    expect(await getLatestDeviceBackup('C')).toBeNull();
    // A backup saved with an older time than the five newest is kept beside them.
    await save('A', 0);
    expect(ids(await listDeviceBackups('A'))).toEqual([7, 6, 5, 4, 3, 1, 0].map((d) => d * DAY));
  });

  it('never takes a partial backup as the latest, nor lets partial ones push out complete ones', async () => {
    const complete = await save('A', 1 * DAY);
    for (let day = 2; day <= 8; day++)
      await saveDeviceBackup({
        data: new Uint8Array([day]),
        serial: 'A',
        model: 'EP-133',
        createdAt: day * DAY,
        filename: `p${day}_partial_backup.pak`,
        partial: true,
      });
    const list = await listDeviceBackups('A');
    expect(list.filter((b) => b.partial).map((b) => b.createdAt)).toEqual(
      [8, 7, 6, 5, 4].map((d) => d * DAY),
    );
    expect(list.find((b) => !b.partial)?.id).toBe(complete.id);
    expect((await getLatestDeviceBackup('A'))?.id).toBe(complete.id);
  });

  it('files an empty serial under "unknown" and keeps the bytes in the record', async () => {
    const bytes = new Uint8Array([9, 8, 7]);
    const saved = await saveDeviceBackup({
      data: new Blob([bytes]),
      serial: '   ',
      model: 'EP-40',
      createdAt: 5,
      filename: 'x.pak',
    });
    expect(saved).toEqual({
      id: saved.id,
      serial: 'unknown',
      model: 'EP-40',
      createdAt: 5,
      type: 'full',
      sizeBytes: 3,
      filename: 'x.pak',
    });
    expect((await listDeviceBackups(''))[0].id).toBe(saved.id);
    expect(await readDeviceBackupData(saved.id)).toEqual(bytes);
    expect(await readDeviceBackupData('no-such-id')).toBeNull();
  });

  it('cleans tags, pins, sums sizes and deletes', async () => {
    const a = await save('A', 1, new Uint8Array(10));
    await save('A', 2, new Uint8Array(30));
    await save('B', 3, new Uint8Array(100));
    await updateDeviceBackup(a.id, { tags: ['pre-gig', '  pre-gig ', '', 'known good'] });
    await updateDeviceBackup(a.id, { pinned: true });
    await updateDeviceBackup('missing', { pinned: true });
    const listed = (await listDeviceBackups('A')).find((b) => b.id === a.id)!;
    expect(listed.tags).toEqual(['pre-gig', 'known good']);
    expect(listed.pinned).toBe(true);
    await updateDeviceBackup(a.id, { tags: [], pinned: false });
    const cleared = (await listDeviceBackups('A')).find((b) => b.id === a.id)!;
    expect('tags' in cleared || 'pinned' in cleared).toBe(false);
    expect(await getDeviceBackupsSize('A')).toBe(40);
    expect(await getDeviceBackupsSize()).toBe(140);
    await deleteDeviceBackup(a.id);
    expect(ids(await listDeviceBackups())).toEqual([3, 2]);
  });
});

describe('in the desktop app', () => {
  let desktop: FakeDesktop;
  beforeEach(() => {
    desktop = installFakeDesktop();
    setDeviceBackupFolderStore(createAppDataFolderStore(LIBRARY_ROOTS.deviceBackups));
  });
  afterEach(() => desktop.uninstall());

  const folders = () =>
    [...desktop.dirs]
      .filter((d) => d.startsWith(`${ROOT}/`) && !d.slice(ROOT.length + 1).includes('/'))
      .map((d) => d.slice(ROOT.length + 1));

  it('writes the bytes to a folder and removes it with the record', async () => {
    const bytes = new Uint8Array([1, 2, 3, 4]);
    const saved = await save('A', 1, bytes);
    const [folder] = folders();
    expect(folder).toMatch(new RegExp(`^${saved.id}__[0-9a-f-]{36}$`));
    expect(desktop.files.get(`${ROOT}/${folder}/backup.bin`)).toEqual(bytes);
    expect(await readDeviceBackupData(saved.id)).toEqual(bytes);
    for (let t = 2; t <= 6; t++) await save('A', t);
    // Retention removed the oldest record and its folder.
    expect(folders()).toHaveLength(5);
    expect(folders().some((f) => f.startsWith(saved.id))).toBe(false);
    const newest = (await listDeviceBackups('A'))[0];
    await deleteDeviceBackup(newest.id);
    expect(folders()).toHaveLength(4);
  });

  it('fails to read a backup whose file was removed from disk', async () => {
    const saved = await save('A', 1);
    desktop.files.delete(`${ROOT}/${folders()[0]}/backup.bin`);
    await expect(readDeviceBackupData(saved.id)).rejects.toThrow();
  });

  it('adopts orphaned folders as whole-device backups', async () => {
    const meta = { device_name: 'EP-1320', generated_at: '2026-03-04T05:06:07.000Z' };
    const archive = zipBytes([
      { name: 'meta.json', data: new TextEncoder().encode(JSON.stringify(meta)) },
    ]);
    const put = (name: string, bytes: Uint8Array) => {
      desktop.dirs.add(`${ROOT}/${name}`);
      desktop.files.set(`${ROOT}/${name}/backup.bin`, bytes);
    };
    desktop.dirs.add(ROOT);
    const tail = '0123abcd-0000-4000-8000-000000000001';
    put(`orphan__${tail}`, archive);
    put(`empty__${tail}`, new Uint8Array(0));
    put(`junk__${tail}`, new Uint8Array([1, 2, 3]));
    put('not-a-backup-folder', archive);
    const known = await save('A', 1);
    expect(await rescanDeviceBackups()).toBe(1);
    expect(await rescanDeviceBackups()).toBe(0);
    const adopted = (await listDeviceBackups()).find((b) => b.id === 'orphan')!;
    expect(adopted).toEqual({
      id: 'orphan',
      serial: 'Unknown',
      model: 'EP-1320',
      createdAt: Date.parse(meta.generated_at),
      type: 'full',
      sizeBytes: archive.length,
      filename: 'recovered-backup-orphan.pak',
    });
    expect(await readDeviceBackupData('orphan')).toEqual(archive);
    expect((await listDeviceBackups()).map((b) => b.id).sort()).toEqual(
      [known.id, 'orphan'].sort(),
    );
  });

  it('removes, at start, the folders of saves that never wrote their archive', async () => {
    const tail = '0123abcd-0000-4000-8000-000000000002';
    const archive = zipBytes([{ name: 'meta.json', data: new TextEncoder().encode('{}') }]);
    desktop.dirs.add(ROOT);
    desktop.dirs.add(`${ROOT}/cut__${tail}`);
    desktop.dirs.add(`${ROOT}/orphan__${tail}`);
    desktop.files.set(`${ROOT}/orphan__${tail}/backup.bin`, archive);
    const known = await save('A', 1);
    expect(await sweepUnfinishedBackupSaves()).toBe(
      'A device backup being saved when Tamblewick last closed never finished, so it is not in the backup library; its empty folder was removed. Back up the device again to have a current backup.',
    );
    // The orphan with an archive is left for the rescan, the known backup is untouched.
    expect(folders().sort()).toEqual(
      [`orphan__${tail}`, folders().find((f) => f.startsWith(known.id))!].sort(),
    );
    expect(await readDeviceBackupData(known.id)).toEqual(new Uint8Array([1]));
    expect(await sweepUnfinishedBackupSaves()).toBeNull();
    // The settings' rescan removes such a folder too.
    desktop.dirs.add(`${ROOT}/cut-again__${tail}`);
    expect(await rescanDeviceBackups()).toBe(1);
    expect(folders().some((f) => f.startsWith('cut-again'))).toBe(false);
  });
  describe('stored records read through their schema', () => {
    const DAMAGED_COUNTS =
      'The backup library record odd is damaged: field "soundCount" holds the number -1 where a whole number from 0 belongs; field "projectCount" holds the number 2.5 where a whole number belongs.';
    /** Writes a record past the library, as a damaged database, an older version or a hand could. */
    async function storeRaw(record: Record<string, unknown>) {
      const db = await openLibraryDatabase();
      await db.put(DEVICE_BACKUPS_STORE, record);
    }

    it('names a record that does not fit, lists the others, leaves it to retention, and deletes it', async () => {
      const good = await save('A', 1 * DAY);
      const folder = `bad__0123abcd-0000-4000-8000-000000000003`;
      desktop.dirs.add(`${ROOT}/${folder}`);
      desktop.files.set(`${ROOT}/${folder}/backup.bin`, new Uint8Array([5]));
      await storeRaw({
        id: 'bad',
        serial: 'A',
        model: 'EP-133',
        createdAt: 0,
        type: 'full',
        sizeBytes: '12 MB',
        filename: 'bad.pak',
        tags: 'gig',
        data: new Uint8Array(0),
        dataDir: folder,
      });
      const damage =
        'The backup library record bad is damaged: field "sizeBytes" holds the text "12 MB" where a number belongs; field "tags" holds the text "gig" where a list belongs.';
      const left: Array<[string, string]> = [];
      const listed = await listDeviceBackups('A', {
        onDamaged: (error, id) => left.push([id, error.message]),
      });
      expect(listed.map((b) => b.id)).toEqual([good.id]);
      expect(left).toEqual([['bad', damage]]);
      // never taken for the latest, nor read, changed or counted as if it fitted
      expect((await getLatestDeviceBackup('A'))?.id).toBe(good.id);
      await expect(readDeviceBackupData('bad')).rejects.toThrow(damage);
      await expect(updateDeviceBackup('bad', { pinned: true })).rejects.toThrow(damage);
      // retention over six newer backups leaves it as it is: nothing ranks a record that does not fit
      for (let day = 2; day <= 7; day++) await save('A', day * DAY);
      expect(left).toHaveLength(1);
      expect(desktop.files.get(`${ROOT}/${folder}/backup.bin`)).toEqual(new Uint8Array([5]));
      await deleteDeviceBackup('bad');
      expect(desktop.files.has(`${ROOT}/${folder}/backup.bin`)).toBe(false);
      const after: string[] = [];
      await listDeviceBackups('A', { onDamaged: (_, id) => after.push(id) });
      expect(after).toEqual([]);
    });

    it('refuses to delete a record whose folder does not fit, naming it', async () => {
      await storeRaw({ id: 'lost', dataDir: 7 });
      await expect(deleteDeviceBackup('lost')).rejects.toThrow(
        'The backup library record lost is damaged: field "dataDir" holds the number 7 where a text belongs.',
      );
    });

    it('keeps what a backup held with it, and names a count that does not fit', async () => {
      const record = {
        id: 'held',
        serial: 'A',
        model: 'EP-133',
        createdAt: 4,
        type: 'full',
        sizeBytes: 3,
        filename: 'held.pak',
        soundCount: 12,
        projectCount: 9,
      };
      await storeRaw({ ...record, data: new Uint8Array([1, 2, 3]) });
      await storeRaw({
        ...record,
        id: 'odd',
        soundCount: -1,
        projectCount: 2.5,
        data: new Uint8Array(0),
      });
      setDeviceBackupFolderStore({ get: async () => null });
      const left: string[] = [];
      expect(
        await listDeviceBackups('A', { onDamaged: (error) => left.push(error.message) }),
      ).toEqual([record]);
      expect(left).toEqual([DAMAGED_COUNTS]);
    });

    it('reads a record the first library wrote (no partial mark) as a complete backup', async () => {
      const listed = {
        id: 'first',
        serial: 'A',
        model: 'EP-133',
        createdAt: 3,
        type: 'full',
        sizeBytes: 3,
        filename: 'first.pak',
      };
      await storeRaw({ ...listed, data: new Uint8Array([1, 2, 3]) });
      setDeviceBackupFolderStore({ get: async () => null });
      expect(await listDeviceBackups('A')).toEqual([listed]);
      expect((await getLatestDeviceBackup('A'))?.id).toBe('first');
      expect(await readDeviceBackupData('first')).toEqual(new Uint8Array([1, 2, 3]));
    });
  });
});
