// A manifest entry that does not fit its schema never turns a check off: a real backup whose
// sound 2 (played by P01) has one changed byte, with that sound's entry written wrongly in each
// way a hand reader used to skip, is refused by Backup & Restore and every import in the same
// words, and the rest restores without it. Damage in a sound no pad plays is named by the
// import that leaves it out.
import 'fake-indexeddb/auto';
import { zipSync } from 'fflate';
import { beforeEach, describe, expect, it } from 'vitest';
import { listProjects, unplayedDamageText } from '../../library';
import { useBrowserLibrary } from '../../library/testing/libraryHarness';
import {
  backupMembers,
  CHANGED,
  editManifest,
  forLibrary,
  freshLibrary,
  importAnswer,
  isOriginal,
  libraryReaders,
  manifestOf,
  ORIGINAL,
  readerDevice,
  restoreAnswer,
  soundOf,
  UNPLAYED,
  withChangedSound,
  type Members,
} from './backupReaderRig';

beforeEach(async () => {
  await freshLibrary();
  useBrowserLibrary();
});

type Entry = { slot: unknown; size?: unknown; metadata?: Record<string, unknown> | null | string };
const entries = (m: Record<string, unknown>) => m.sounds as Entry[];
const entryOf = (m: Record<string, unknown>, slot: number) =>
  entries(m).find((e) => e.slot === slot)!;

const AT = 'the sound for slot 2: entry sounds[0]';
const listing = (what: string) =>
  `The backup is damaged: /manifest.json is damaged where it lists ${what}. Nothing was written to the device.`;
const whole = (what: string) =>
  `The backup is damaged: in /manifest.json, ${what}. Nothing was written to the device.`;
const NO_CRC = listing(
  `${AT}.metadata, field "crc" holds nothing where the device's checksum of the sound (a CRC-32) belongs`,
);

/** Sound 2's entry written wrongly, and the one refusal every reader gives for it. */
const ROWS: Array<[string, (m: Record<string, unknown>) => void, string]> = [
  [
    'metadata null',
    (m) => (entryOf(m, 2).metadata = null),
    listing(
      `${AT}, field "metadata" holds null where the device's record of the sound with its checksum belongs`,
    ),
  ],
  [
    'the "crc" key removed',
    (m) => delete (entryOf(m, 2).metadata as Record<string, unknown>).crc,
    NO_CRC,
  ],
  [
    '"crc" spelled "CRC"',
    (m) => {
      const record = entryOf(m, 2).metadata as Record<string, unknown>;
      record.CRC = record.crc;
      delete record.crc;
    },
    NO_CRC,
  ],
  [
    '"crc" removed and size 0',
    (m) => {
      delete (entryOf(m, 2).metadata as Record<string, unknown>).crc;
      entryOf(m, 2).size = 0;
    },
    NO_CRC,
  ],
  [
    '"crc" removed and the size as text',
    (m) => {
      delete (entryOf(m, 2).metadata as Record<string, unknown>).crc;
      entryOf(m, 2).size = '400';
    },
    listing(
      `${AT}, field "size" holds the text "400" where a byte count (a whole number from 0) belongs`,
    ),
  ],
  [
    'the entry removed',
    (m) => (m.sounds = entries(m).filter((e) => e.slot !== 2)),
    "The backup is damaged: /sounds/002 snarehat.wav is not in the backup's list of contents, so it cannot be checked. Nothing was written to the device.",
  ],
  [
    'slot 2 listed twice, the right checksum only in the second entry',
    (m) => {
      const right = entryOf(m, 2);
      const wrong = { ...right, metadata: { ...(right.metadata as object), crc: 12345 } };
      m.sounds = [wrong, ...entries(m).filter((e) => e.slot !== 2), right];
    },
    listing(
      'the sound for slot 2: entry sounds[3], field "slot" holds the number 2 where a slot listed once belongs',
    ),
  ],
  [
    '"sounds" written as an object',
    (m) => (m.sounds = Object.fromEntries(entries(m).map((e) => [String(e.slot), e]))),
    whole('field "sounds" holds an object where a list belongs'),
  ],
  [
    'metadata "x"',
    (m) => (entryOf(m, 2).metadata = 'x'),
    listing(
      `${AT}, field "metadata" holds the text "x" where the device's record of the sound (an object) or null belongs`,
    ),
  ],
  // a slot written as text is no slot: the entry cannot be told apart from the rest
  [
    'the slot written as "2"',
    (m) => (entryOf(m, 2).slot = '2'),
    whole(
      'entry sounds[0], field "slot" holds the text "2" where a slot number from 1 to 999 belongs',
    ),
  ],
];

describe('a malformed entry of a changed sound', () => {
  it.each(ROWS)(
    '%s: refused alike by every reader, and the rest restores without it',
    async (_, edit, refusal) => {
      const members = withChangedSound(await backupMembers());
      editManifest(members, edit);
      const bytes = zipSync(members);

      const rig = await readerDevice();
      const restore = await restoreAnswer(bytes, rig);
      expect(restore.refusal).toBe(refusal);
      for (const [fileName, tags] of [
        ['damaged.pak', undefined],
        ['damaged.ppak', undefined],
        // the backup library's "Load projects"
        ['EP-133_S_2026-01-01_backup.pak', ['EP-133']],
      ] as const) {
        await freshLibrary();
        const imported = await importAnswer(bytes, fileName, tags ? [...tags] : undefined);
        expect(imported.refusal, fileName).toBe(forLibrary(refusal));
        expect(imported.damaged, fileName).toEqual(restore.damaged);
        expect(await listProjects(), fileName).toEqual([]);
      }
      if (!restore.damaged) return;
      // Everything else: onto a device without those sounds, every sound but the changed one
      // comes back as the device held it, and the last line names what stayed out.
      expect(restore.damaged.map((d) => d.slot)).toEqual([CHANGED]);
      for (const slot of [2, 3, UNPLAYED]) rig.emulated.emulator.fs.remove(slot);
      await rig.controller.loadBackupFile(new Blob([bytes as BlobPart]));
      await rig.controller.restoreEverythingElse();
      expect(await rig.controller.executeRestore()).toBe(true);
      expect(rig.controller.getState().progress?.message).toMatch(
        /^Partial restore! .*Not brought back: the sound for slot 2, whose file in the backup is damaged$/,
      );
      const fs = rig.emulated.emulator.fs;
      expect(fs.sound(2)).toBeUndefined();
      for (const slot of [3, UNPLAYED])
        expect(isOriginal(slot, fs.sound(slot)?.data ?? undefined)).toBe(true);
      // and the library takes the rest, naming what stayed out
      await freshLibrary();
      const { importProjectArchive } = await import('../../library');
      const rest = await importProjectArchive(bytes, 'damaged.pak', { withoutDamaged: true });
      expect(rest.warnings[0]).toBe(
        'Not imported: the sound for slot 2, whose file in the backup is damaged.',
      );
      expect(Object.values(await libraryReaders(rest.warnings))).toEqual([true, true, true]);
    },
  );
});

/** Damage confined to the sound no pad plays. */
const UNPLAYED_DAMAGE: Array<[string, (m: Members) => Uint8Array]> = [
  [
    'its WAV cut short',
    (m) => {
      const name = soundOf(m, UNPLAYED);
      return zipSync({ ...m, [name]: m[name].subarray(0, m[name].length - 50) });
    },
  ],
  ['one byte of it changed', (m) => zipSync(withChangedSound(m, UNPLAYED))],
  [
    'a bit flipped in its compressed data',
    (m) => {
      const zip = zipSync(m);
      const name = soundOf(m, UNPLAYED);
      const at = new TextDecoder('latin1').decode(zip).indexOf(name) + name.length;
      zip[at + 3] ^= 0x10;
      return zip;
    },
  ],
];

describe('damage in a sound no pad plays', () => {
  it.each(UNPLAYED_DAMAGE)('%s: the import names it in its result', async (_, damage) => {
    const bytes = damage(await backupMembers());
    const restore = await restoreAnswer(bytes);
    expect(restore.damaged?.map((d) => d.slot)).toEqual([UNPLAYED]);
    for (const fileName of ['backup.pak', 'backup.ppak']) {
      await freshLibrary();
      const imported = await importAnswer(bytes, fileName);
      expect(imported.refusal, fileName).toBeUndefined();
      // in the restore's words, with what it means for the library and for a restore
      expect(imported.result!.warnings, fileName).toContain(unplayedDamageText(restore.damaged!));
      expect(unplayedDamageText(restore.damaged!)).toBe(
        `${restore.refusal!.replace(' Nothing was written to the device.', '')} No imported project plays the sound for slot 300, so nothing damaged was added; to restore the device, use another copy of this backup if you need it.`,
      );
      // what came in is whole and checked
      const samples = (await listProjects(undefined, false)).flatMap((r) =>
        'samples' in r ? (r.samples ?? []) : [],
      );
      expect(samples.map((s) => s.soundId).sort()).toEqual([2, 3, 3]);
      expect(samples.every((s) => s.checkedChecksum !== undefined)).toBe(true);
    }
  });
});

describe('the manifest of a backup made today', () => {
  it('lists nothing as unchecked when the device gave every checksum', async () => {
    const manifest = manifestOf(await backupMembers());
    expect(manifest.unchecked).toEqual({ sounds: [], projects: [] });
    expect(Object.keys(ORIGINAL).map(Number)).toEqual(
      (manifest.sounds as Entry[]).map((e) => e.slot),
    );
  });
});
