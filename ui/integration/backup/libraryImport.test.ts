// A device's full backup taken into the project library and sent back to a device, through the
// program's own backup, library import and push: names the device gave its sounds come back
// whole, and a backup that lacks a sound or holds a project cut short says so.
import 'fake-indexeddb/auto';
import { unzipSync, zipSync } from 'fflate';
import { beforeEach, describe, expect, it } from 'vitest';
import { buildProjectPpak, pushProjectToDevice } from '../../projects';
import { getProject, importProjectArchive, listProjects, missingSoundsNotice } from '../../library';
import { emulatedProjectDevice } from '../../project-codec/testing/deviceHarness';
import { freshLibraryDatabase, useBrowserLibrary } from '../../library/testing/libraryHarness';
import { projectArchive } from '../../library/testing/pushFixtures';
import {
  emulatedBackupController,
  emulatedBackupDevice,
} from '../../backup/testing/emulatedBackupDevice';

beforeEach(async () => {
  await freshLibraryDatabase();
  useBrowserLibrary();
});

const SOUND_SETTINGS = { channels: 1, samplerate: 46875, format: 's16', 'sound.rootnote': 55 };

/** The members of a full backup of a device whose P01 plays slots 2 ("snare/hat") and 3. */
async function backupMembers(): Promise<Record<string, Uint8Array>> {
  const emulated = await emulatedBackupDevice({ model: 'EP-133', sounds: [] });
  const fs = emulated.emulator.fs;
  fs.putSound(2, new Uint8Array(400).fill(3), { ...SOUND_SETTINGS, name: 'snare/hat' });
  fs.putSound(3, new Uint8Array(300).fill(5), { ...SOUND_SETTINGS, name: 'kick' });
  fs.createProject(
    1,
    projectArchive([
      ['a', 1, 2],
      ['b', 4, 3],
    ]),
  );
  const { controller, saved } = emulatedBackupController(emulated);
  expect(await controller.backupDevice()).toBe(true);
  return unzipSync(new Uint8Array(await saved[0].blob.arrayBuffer()));
}

const zipOf = (members: Record<string, Uint8Array>) => zipSync(members);

async function libraryProject(name: string) {
  const found = (await listProjects()).find((p) => p.name === name);
  return getProject(found!.id);
}

describe('a device backup in the project library', () => {
  it('keeps a device name with a slash through the library and back to a device', async () => {
    const members = await backupMembers();
    // Only the member's file name is cleaned, so that it stays directly under "sounds/".
    expect(Object.keys(members)).toContain('/sounds/002 snarehat.wav');
    await importProjectArchive(zipOf(members), 'EP-133_S_2026-01-01_backup.pak');
    const record = await libraryProject('P01');
    const sample = record!.samples!.find((s) => s.soundId === 2)!;
    expect([sample.name, sample.metadata?.name]).toEqual(['snare/hat', 'snare/hat']);

    const target = await emulatedProjectDevice({ model: 'EP-133', sounds: [] });
    await pushProjectToDevice(record!.id, '1', target.connection, () => undefined);
    const pushed = target.emulator.fs.children(1000).find((n) => n.id === 2);
    expect(pushed?.metadata).toMatchObject({ name: 'snare/hat', 'sound.rootnote': 55 });

    // The library's own export and a second import keep it too.
    const ppak = buildProjectPpak(record!);
    expect(Object.keys(unzipSync(ppak))).toContain('/sounds/2 snarehat.wav');
    await freshLibraryDatabase();
    await importProjectArchive(ppak, 'Again.ppak');
    const again = (await libraryProject('Again'))!.samples!.find((s) => s.soundId === 2)!;
    expect([again.name, again.metadata?.name]).toEqual(['snare/hat', 'snare/hat']);
  });

  it('names a sound its list of contents names but the backup lacks, and imports the rest', async () => {
    const members = await backupMembers();
    delete members['/sounds/003 kick.wav'];
    const result = await importProjectArchive(zipOf(members), 'EP-133_S_2026-01-01_backup.pak');
    expect(result.missingSounds).toEqual([{ slot: 3, projects: ['P01'] }]);
    expect(missingSoundsNotice(result.missingSounds)).toBe(
      'This backup lacks the sound for slot 3, which its list of contents names: the file was renamed or removed from the archive. The pads of P01 that play it stay silent until that sound is on the device.',
    );
    const record = await libraryProject('P01');
    expect(record!.samples!.map((s) => s.soundId)).toEqual([2]);
  });

  it('refuses a project cut short, naming it, and adds nothing', async () => {
    const members = await backupMembers();
    const tar = members['/projects/P01.tar'];
    members['/projects/P01.tar'] = tar.subarray(0, 700);
    await expect(
      importProjectArchive(zipOf(members), 'EP-133_S_2026-01-01_backup.pak'),
    ).rejects.toThrow(
      'The backup is damaged: /projects/P01.tar does not match its checksum. Nothing was added to the library.',
    );
    expect(await listProjects()).toEqual([]);
    // Without the checksum (an older backup) the tar reader finds the cut, in the words of a
    // restore.
    const manifest = JSON.parse(new TextDecoder().decode(members['/manifest.json']));
    delete manifest.projectChecksums;
    delete manifest.unchecked;
    members['/manifest.json'] = new TextEncoder().encode(JSON.stringify(manifest));
    await expect(
      importProjectArchive(zipOf(members), 'EP-133_S_2026-01-01_backup.pak'),
    ).rejects.toThrow(
      /^The backup is damaged: \/projects\/P01\.tar is not a project the device can read \(the project archive is damaged and cut short: .+\)\. Nothing was added to the library\.$/,
    );
    expect(await listProjects()).toEqual([]);
  });
});

describe('missingSoundsNotice', () => {
  it.each([
    [[], null],
    [
      [
        { slot: 4, projects: ['P01', 'P03'] },
        { slot: 7, projects: ['P03', 'P09'] },
      ],
      'This backup lacks the sounds for slots 4, 7, which its list of contents names: the files were renamed or removed from the archive. The pads of P01, P03 and P09 that play them stay silent until those sounds are on the device.',
    ],
  ])('%j', (missing, text) => {
    expect(missingSoundsNotice(missing)).toBe(text);
  });
});
