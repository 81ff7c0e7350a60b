// "Checked" travels with a record: a backup older than project checksums goes into the library,
// out again through "Export as Backup" and back onto the device, and every step says its projects
// were not checked; a backup made today makes the same trip checked, and says nothing of it.
import 'fake-indexeddb/auto';
import { zipSync } from 'fflate';
import { beforeEach, describe, expect, it } from 'vitest';
import { getProject, importProjectArchive, listProjects } from '../../library';
import { useBrowserLibrary } from '../../library/testing/libraryHarness';
import { uncheckedText } from '../../project-codec';
import { buildProjectPpak } from '../../projects';
import {
  backupMembers,
  editManifest,
  freshLibrary,
  readerDevice,
} from '../archives/backupReaderRig';

beforeEach(async () => {
  await freshLibrary();
  useBrowserLibrary();
});

/** Imports the backup, exports P01 as the library does, and restores that export. */
async function roundTrip(backup: Uint8Array) {
  const imported = await importProjectArchive(backup, 'device.pak');
  const record = (await listProjects()).find((p) => p.name === 'P01')!;
  const stored = (await getProject(record.id))!;
  const exported = buildProjectPpak(stored);
  const rig = await readerDevice();
  await rig.controller.loadBackupFile(new Blob([exported as BlobPart]));
  const checks = rig.controller.getState().restorePreview!.checks!;
  expect(await rig.controller.executeRestore({ targetProject: '01' })).toBe(true);
  return {
    imported,
    stored,
    checks,
    last: rig.controller.getState().progress!.message,
  };
}

describe('checked travels with a record', () => {
  it('an older backup: the library, its export and the restore of that export say the projects were not checked', async () => {
    const members = await backupMembers();
    // as backups were written before they kept project checksums
    editManifest(members, (m) => {
      delete m.projectChecksums;
      delete m.unchecked;
    });
    const trip = await roundTrip(zipSync(members));
    // every project of the device, P01 to P09, and none of its sounds
    const all = Array.from({ length: 9 }, (_, i) => String(i + 1).padStart(2, '0'));
    expect(trip.imported.warnings).toEqual([uncheckedText({ projects: all, sounds: [] })]);
    // the device's checksums of the sounds came along; nothing vouches for the projects
    expect(trip.stored.checkedChecksum).toBeUndefined();
    expect(trip.stored.samples!.every((s) => s.checkedChecksum !== undefined)).toBe(true);
    expect(trip.checks.unchecked).toEqual({ projects: ['01'], sounds: [] });
    expect(uncheckedText(trip.checks.unchecked)).toBe(
      'Not checked: this backup holds no checksum recorded on the device for project P01, so a change to its file since it was read from the device would not be noticed.',
    );
    expect(trip.last).toMatch(
      /^Restore complete! .*\. Not checked: project P01, for which the backup holds no checksum recorded on the device$/,
    );
  });

  it('a backup made today: the same trip carries the device checksums and says nothing unchecked', async () => {
    const trip = await roundTrip(zipSync(await backupMembers()));
    expect(trip.imported.warnings).toEqual([]);
    expect(trip.stored.checkedChecksum).toEqual(expect.any(Number));
    expect(trip.checks.unchecked).toEqual({ projects: [], sounds: [] });
    expect(trip.last).toMatch(/^Restore complete! /);
    expect(trip.last).not.toContain('Not checked');
  });

  it('a plain project .tar: the import and the restore of its export say the project was not checked', async () => {
    const tar = (await backupMembers())['/projects/P01.tar'];
    const imported = await importProjectArchive(tar, 'Song.tar');
    expect(imported.warnings).toEqual([
      'Not checked: Song.tar holds no checksum recorded on the device for project “Song”, so a change to its file since it was read from the device would not be noticed.',
    ]);
    const record = (await listProjects()).find((p) => p.name === 'Song')!;
    const stored = (await getProject(record.id))!;
    expect(stored.checkedChecksum).toBeUndefined();
    const rig = await readerDevice();
    await rig.controller.loadBackupFile(new Blob([buildProjectPpak(stored) as BlobPart]));
    expect(rig.controller.getState().restorePreview!.checks!.unchecked.projects).toHaveLength(1);
  });
});
