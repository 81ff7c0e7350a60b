// Values a backup's device would refuse, through every reader of backups: each is named by slot
// and value before anything is written or stored, and what can be mended without loss (a name's
// control characters, its length, keys the device does not keep) is mended and said.
import 'fake-indexeddb/auto';
import { zipSync } from 'fflate';
import { beforeEach, describe, expect, it } from 'vitest';
import { getProject, listProjects } from '../../library';
import { freshLibraryDatabase, useBrowserLibrary } from '../../library/testing/libraryHarness';
import { writesOf } from '../../testing/device-emulator';
import { buildDeviceSampleWav, deviceRecordWavOptions } from '../../audio';
import {
  backupMembers,
  editManifest,
  forLibrary,
  importAnswer,
  ORIGINAL,
  readerDevice,
  restoreAnswer,
  soundOf,
  type Members,
} from './backupReaderRig';

beforeEach(async () => {
  await freshLibraryDatabase();
  useBrowserLibrary();
});

/** The device's record of slot 2 in the backup's list of contents, changed by `edit`. */
function editSound(m: Members, edit: (record: Record<string, unknown>) => void) {
  editManifest(m, (x) => {
    const entry = (x.sounds as Array<{ slot: number; metadata: Record<string, unknown> }>).find(
      (s) => s.slot === 2,
    )!;
    edit(entry.metadata);
  });
}

/** A value no EP-133 takes in slot 2's record, and the clause every reader names it with. */
const REFUSED: Array<[string, unknown, string]> = [
  ['channels', 3, 'channels 3 is not one an EP-133 takes (it takes 1 or 2)'],
  [
    'samplerate',
    0,
    'sample rate 0 is not one an EP-133 takes (a whole number from 8000 to 192000)',
  ],
  ['format', 'mp3', 'format "mp3" is not one an EP-133 takes (it takes "s16", "s24" or "float")'],
  [
    'sound.playmode',
    'legato',
    'play mode "legato" is not one an EP-133 takes (it takes "oneshot" or "key")',
  ],
  ['sound.pitch', 99999, 'pitch 99999 is not one an EP-133 takes (a number from -48 to 48)'],
];

describe('a backup holding a value its device does not take', () => {
  it.each(REFUSED)(
    '%s %j: the restore writes nothing and says why, and every import refuses alike',
    async (key, value, clause) => {
      const members = await backupMembers();
      editSound(members, (record) => (record[key] = value));
      const bytes = zipSync(members);
      const rig = await readerDevice();
      const sent = rig.emulated.emulator.requests.length;
      const restore = await restoreAnswer(bytes, rig);
      const refusal = `The backup is damaged: slot 2: ${clause}. Nothing was written to the device.`;
      expect(restore.refusal).toBe(refusal);
      expect(restore.damaged?.map((d) => d.what)).toEqual([`slot 2: ${clause}`]);
      // what the rest would restore leaves slot 2 out
      expect(restore.rest?.loaded?.has(2)).toBe(false);
      expect(restore.rest?.loaded?.has(3)).toBe(true);
      expect(writesOf(rig.emulated.emulator.requests.slice(sent))).toEqual([]);
      for (const fileName of ['device.pak', 'device.ppak']) {
        await freshLibraryDatabase();
        const imported = await importAnswer(bytes, fileName);
        expect(imported.refusal, fileName).toBe(forLibrary(refusal));
        expect(await listProjects(), fileName).toEqual([]);
      }
    },
  );
});

describe('a backup whose names and keys can be mended', () => {
  const mendable = async () => {
    const members = await backupMembers();
    editSound(members, (record) => {
      record.name = 'sn\u0000ar\u0007e\nhat and a long tail';
      record['sound.evil'] = 'x'.repeat(300);
    });
    return zipSync(members);
  };
  const MENDED =
    'slot 2: key "sound.evil" left out (the EP-133 does not keep it); control characters taken out of the name; name cut to 16 characters ("snarehat and a l")';

  it('the restore says what it mended and writes the mended record', async () => {
    const rig = await readerDevice();
    await rig.controller.loadBackupFile(new Blob([(await mendable()) as BlobPart]));
    expect(rig.controller.getState().restorePreview?.checks?.mended).toEqual([MENDED]);
    rig.emulated.emulator.fs.remove(2);
    expect(await rig.controller.executeRestore()).toBe(true);
    const written = rig.emulated.emulator.fs.sound(2)!.metadata;
    expect(written.name).toBe('snarehat and a l');
    expect(written).not.toHaveProperty('sound.evil');
  });

  it('the import keeps the mended record and says so', async () => {
    const imported = await importAnswer(await mendable(), 'device.pak');
    expect(imported.result?.warnings).toContain(`Mended for the device: ${MENDED}.`);
    const p01 = (await listProjects()).find((p) => p.name === 'P01')!;
    const sample = (await getProject(p01.id))!.samples!.find((s) => s.soundId === 2)!;
    expect(sample.metadata?.name).toBe('snarehat and a l');
    expect(sample.metadata).not.toHaveProperty('sound.evil');
  });
});

/** A device WAV of `pcm` whose settings record is exactly `text` (padded with spaces). */
function wavWithRecordText(pcm: Uint8Array, text: Uint8Array): Uint8Array {
  const placeholder = 'x'.repeat(text.length + 16);
  const wav = buildDeviceSampleWav(
    pcm,
    deviceRecordWavOptions({ name: placeholder, format: 's16' }),
  );
  const at = Buffer.from(wav).indexOf(placeholder);
  const start = wav.lastIndexOf(0x7b, at); // "{"
  const end = wav.indexOf(0, at); // the record's terminator
  const out = wav.slice();
  out.fill(0x20, start, end);
  out.set(text, start);
  return out;
}

describe('a backup without its list of contents, whose WAV carries a damaged settings record', () => {
  const utf8 = (s: string) => new TextEncoder().encode(s);
  const RECORDS: Array<[string, Uint8Array, string]> = [
    [
      'a key written twice',
      utf8('{"name":"snare","format":"s16","sound.pan":-5,"sound.pan":5}'),
      'its settings record: field "sound.pan" holds two values where one value belongs',
    ],
    [
      'a record cut short',
      utf8('{"name":"snare","format":"s16","sound.pa'),
      'its settings record is cut short or is no JSON record',
    ],
    [
      'a record nested 20,000 deep',
      utf8(`{"name":"snare","format":"s16","x":${'['.repeat(20_000)}${']'.repeat(20_000)}}`),
      'its settings record nests deeper than 64 levels',
    ],
    [
      'a Latin-1 name',
      Uint8Array.from([...utf8('{"name":"p'), 0xe9, ...utf8('d long","format":"s16"}')]),
      'its settings record holds bytes that are not UTF-8 text (from byte 10)',
    ],
    [
      'a play mode the EP-133 lacks',
      utf8('{"name":"snare","format":"s16","sound.playmode":"legato"}'),
      'play mode "legato" is not one an EP-133 takes (it takes "oneshot" or "key")',
    ],
  ];

  it.each(RECORDS)('%s is damage named by member, not "no settings"', async (_, record, clause) => {
    const members = await backupMembers();
    delete members['/manifest.json'];
    const member = soundOf(members, 2);
    members[member] = wavWithRecordText(ORIGINAL[2], record);
    const restore = await restoreAnswer(zipSync(members));
    const what = restore.damaged?.find((d) => d.slot === 2)?.what;
    expect(what).toBe(clause.startsWith('its') ? `${member}: ${clause}` : `slot 2: ${clause}`);
    expect(restore.rest?.loaded?.has(2)).toBe(false);
  });
});

describe('a list of contents that is not UTF-8 text', () => {
  it('is refused by name by the restore and both imports, never read with replaced bytes', async () => {
    const members = await backupMembers();
    const text = members['/manifest.json'];
    // "kick" becomes "k\xffck": a byte no UTF-8 text holds
    const at = Buffer.from(text).indexOf('"kick"') + 2;
    const broken = text.slice();
    broken[at] = 0xff;
    members['/manifest.json'] = broken;
    const bytes = zipSync(members);
    const restore = await restoreAnswer(bytes);
    expect(restore.refusal).toBe(
      `The backup is damaged: /manifest.json holds bytes that are not UTF-8 text (from byte ${at}). Nothing was changed on the device.`,
    );
    for (const fileName of ['device.pak', 'device.ppak']) {
      await freshLibraryDatabase();
      expect((await importAnswer(bytes, fileName)).refusal, fileName).toBe(
        forLibrary(restore.refusal!),
      );
    }
  });
});

describe('project numbers a list of contents names', () => {
  const PROJECT_FAULTS: Array<[string, (x: Record<string, unknown>) => void, string | RegExp]> = [
    [
      'a project no device has',
      (x) => (x.projects as string[]).push('999'),
      'holds the text "999" where a project number from "01" to "09" belongs',
    ],
    [
      '"1" beside "01"',
      (x) => (x.projects as string[]).push('1'),
      'holds the text "1" where a project listed once belongs',
    ],
    [
      'a checksum for a project the backup does not list',
      (x) => (x.projects = (x.projects as string[]).filter((id) => id !== '05')),
      /where it lists project P05: entry projectChecksums, field "05" holds the number \d+ where the checksum of a project the backup lists belongs/,
    ],
  ];

  it.each(PROJECT_FAULTS)('%s is named by the restore', async (_, edit, clause) => {
    const members = await backupMembers();
    editManifest(members, edit);
    const restore = await restoreAnswer(zipSync(members));
    expect(restore.refusal).toMatch(clause);
    expect(restore.refusal).toMatch(
      /^The backup is damaged: .*\. Nothing was written to the device\.$/,
    );
  });
});
