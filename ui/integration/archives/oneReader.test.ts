// Every damaged backup through every reader of backups: Backup & Restore's load, the project
// library's import of a ".pak" and of a ".ppak" (the Import button, the backup library's "Load
// projects"), and the viewer over what the library took. Each refuses with the same words (the
// library's ending its own), names the same damaged members and offers the same rest; a project
// exported from the library keeps the sounds it lacked listed, so a restore says they are missing.
import 'fake-indexeddb/auto';
import { zipSync } from 'fflate';
import { beforeEach, describe, expect, it } from 'vitest';
import { getProject, importProjectArchive, listProjects, unplayedDamageText } from '../../library';
import { freshLibraryDatabase, useBrowserLibrary } from '../../library/testing/libraryHarness';
import { buildProjectPpak } from '../../projects';
import { hostileArchives } from '../../testing/archives/hostileArchives';
import { loadLibraryProject } from '../../project-viewer/view/projectLoading';
import {
  backupMembers,
  editManifest,
  forLibrary,
  importAnswer,
  manifestOf,
  readerDevice as device,
  restoreAnswer,
  soundOf,
  text,
  type Members,
} from './backupReaderRig';

beforeEach(async () => {
  await freshLibraryDatabase();
  useBrowserLibrary();
});

/** Sets the checksum the manifest lists for project 01 or for sound 2. */
function listChecksum(m: Members, of: 'project' | 'sound', value: unknown) {
  editManifest(m, (x) => {
    if (of === 'project') (x.projectChecksums as Record<string, unknown>)['01'] = value;
    else
      (x.sounds as Array<{ slot: number; metadata: Record<string, unknown> }>).find(
        (s) => s.slot === 2,
      )!.metadata.crc = value;
  });
}
/** Checksums that are none, with what the file holds: each is damage, never a check left out. */
const NOT_CHECKSUMS: Array<[unknown, string]> = [
  ['abc', 'the text "abc"'],
  [null, 'null'],
  [-5, 'the number -5'],
  [1.5, 'the number 1.5'],
  [2 ** 32, 'the number 4294967296'],
];

/** The damage a backup meets on the way, each made from the device's own backup. */
const DAMAGE: Array<[string, (m: Members) => void]> = [
  [
    'a WAV cut in half',
    (m) => {
      const name = soundOf(m, 2);
      m[name] = m[name].subarray(0, m[name].length >> 1);
    },
  ],
  [
    'a PCM one byte off the checksum its manifest lists',
    (m) => {
      const name = soundOf(m, 2);
      m[name] = m[name].slice();
      m[name][m[name].length - 10] ^= 0x01;
    },
  ],
  [
    'a project tar that differs from its checksum',
    (m) => {
      m['/projects/P01.tar'] = m['/projects/P01.tar'].slice();
      m['/projects/P01.tar'][600] ^= 0x02;
    },
  ],
  [
    "a project tar replaced by another project's",
    (m) => (m['/projects/P01.tar'] = m['/projects/P02.tar']),
  ],
  ...(['project', 'sound'] as const).flatMap((of) =>
    NOT_CHECKSUMS.map(([value, shown]): [string, (m: Members) => void] => [
      `a ${of} checksum of ${shown}`,
      (m) => listChecksum(m, of, value),
    ]),
  ),
  [
    'a project renamed',
    (m) => {
      m['/projects/P12.tar'] = m['/projects/P02.tar'];
      delete m['/projects/P02.tar'];
    },
  ],
  ['a listed project missing', (m) => delete m['/projects/P02.tar']],
  ['an invalid meta.json', (m) => (m['/meta.json'] = m['/meta.json'].subarray(0, 20))],
  ['an invalid manifest', (m) => (m['/manifest.json'] = text([1, 2]))],
  ['a doubled sound', (m) => (m['/sounds/002 again.wav'] = m[soundOf(m, 2)])],
];

/** The hostile table's files, and the damage above done to a real backup. */
async function cases(): Promise<Array<[string, Uint8Array, Set<number>]>> {
  const hostile = hostileArchives().map(
    (row) => [row.name, row.bytes, new Set([2])] as [string, Uint8Array, Set<number>],
  );
  const base = await backupMembers();
  const damaged = DAMAGE.map(([name, edit]) => {
    const members = { ...base };
    edit(members);
    return [name, zipSync(members), new Set([2, 3])] as [string, Uint8Array, Set<number>];
  });
  return [...hostile, ...damaged];
}

describe('one reader for every backup', () => {
  it('refuses, names and offers the rest alike in the restore, the imports and the viewer', async () => {
    for (const [name, bytes, played] of await cases()) {
      const restore = await restoreAnswer(bytes);
      for (const fileName of ['damaged.pak', 'damaged.ppak']) {
        await freshLibraryDatabase();
        const imported = await importAnswer(bytes, fileName);
        const where = `${name} as ${fileName}`;
        // Damage only in sounds no project plays is not the library's: it takes none of them.
        const onlyUnplayed =
          !!restore.damaged &&
          restore.damaged.every((d) => d.slot !== undefined && !played.has(d.slot));
        if (!restore.refusal || onlyUnplayed) {
          expect(imported.refusal, where).toBeUndefined();
          // Damage in a sound no pad plays keeps nothing out of the library, and is named.
          if (onlyUnplayed)
            expect(imported.result!.warnings, where).toContain(
              unplayedDamageText(restore.damaged!),
            );
          // A listed project the backup lacks is named by both.
          const lacks = restore.checks?.missingProjects.map((id) => `project P${id}`).join(', ');
          if (lacks)
            expect(imported.result!.warnings.join(' '), where).toContain(
              `This backup lacks ${lacks}, which its list of contents names`,
            );
          // The viewer opens what the library took.
          for (const record of await listProjects())
            expect((await loadLibraryProject(record.id, null, () => true)).name, where).toBe(
              record.name,
            );
          continue;
        }
        expect(imported.refusal, where).toBe(forLibrary(restore.refusal));
        expect(imported.damaged, where).toEqual(restore.damaged);
        expect(await listProjects(), where).toEqual([]);
        if (!restore.damaged) continue;
        // The offer of the rest: the import takes it, naming what stays out; with no project
        // left there is nothing to offer.
        const left = imported.projectsLeft!;
        if (left === 0) continue;
        const rest = await importProjectArchive(bytes, fileName, { withoutDamaged: true });
        expect(rest.warnings[0], where).toMatch(/^Not imported: .+ damaged\.$/);
        expect(rest.imported, where).toBe(left);
      }
    }
  });

  it('names every malformed project or sound checksum, and says an older backup cannot check its projects', async () => {
    const base = await backupMembers();
    for (const of of ['project', 'sound'] as const) {
      for (const [value, shown] of NOT_CHECKSUMS) {
        const members = { ...base };
        listChecksum(members, of, value);
        const entry = (manifestOf(members).sounds as Array<{ slot: number }>).findIndex(
          (s) => s.slot === 2,
        );
        const where =
          of === 'project'
            ? 'project P01: entry projectChecksums, field "01"'
            : `the sound for slot 2: entry sounds[${entry}].metadata, field "crc"`;
        const answer = await restoreAnswer(zipSync(members));
        expect(answer.refusal, `${of} ${shown}`).toBe(
          `The backup is damaged: /manifest.json is damaged where it lists ${where} holds ${shown} where a CRC-32 (a whole number from 0 to 4294967295) belongs. Nothing was written to the device.`,
        );
      }
    }
    const older = { ...base };
    editManifest(older, (x) => {
      delete x.projectChecksums;
      delete x.unchecked;
    });
    const { controller } = await device();
    await controller.loadBackupFile(new Blob([zipSync(older) as BlobPart]));
    const checks = controller.getState().restorePreview!.checks!;
    // every project of the device, P01 to P09
    expect(checks.unchecked.projects).toEqual(
      Array.from({ length: 9 }, (_, i) => String(i + 1).padStart(2, '0')),
    );
    expect((await restoreAnswer(zipSync(base))).refusal).toBeUndefined();
  });
});

describe('a library project that lacks a sound, exported and restored', () => {
  it('says the sound is missing instead of reporting a complete restore', async () => {
    const members = await backupMembers();
    delete members[soundOf(members, 3)];
    const imported = await importProjectArchive(zipSync(members), 'device.pak');
    expect(imported.missingSounds).toEqual([{ slot: 3, projects: ['P01', 'P02'] }]);
    const record = (await listProjects()).find((p) => p.name === 'P01')!;
    const ppak = buildProjectPpak((await getProject(record.id))!);

    const { controller, emulated } = await device();
    emulated.emulator.fs.remove(3);
    await controller.loadBackupFile(new Blob([ppak as BlobPart]));
    const checks = controller.getState().restorePreview!.checks!;
    expect(checks.missingSounds).toEqual([3]);
    expect(await controller.executeRestore({ restoreWithoutMissing: true })).toBe(true);
    expect(controller.getState().progress?.message).toMatch(
      /^Partial restore! .*Not brought back: the sound for slot 3, which the backup lacks$/,
    );

    // Imported again, the export still names the sound as missing.
    await freshLibraryDatabase();
    const again = await importProjectArchive(ppak, 'P01.ppak');
    expect(again.missingSounds).toEqual([{ slot: 3, projects: ['P01'] }]);
  });
});
