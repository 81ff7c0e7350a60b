// Importing project archives (tar, one-project backups, device backups) and the project backup
// the library exports, read back with unzip and Python's zipfile.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { zipSync } from 'fflate';
import { beforeEach, describe, expect, it } from 'vitest';
import {
  buildDeviceSampleWav,
  deviceMetadataToWavOptions,
  extractWavPcm,
  parseWavFile,
} from '../../audio';
import { createBackupArchive, getBackupInfo, parseBackupArchive } from '../../project-codec';
import { crc32 as deviceCrc32, writeTar as emulatorTar } from '../../testing/device-emulator';
import { BoundedZip } from '../../core';
import { getProject, listProjects, type LibraryProject, importProjectArchive } from '../../library';
import { freshLibraryDatabase, useBrowserLibrary } from '../../library/testing/libraryHarness';
import { pcm, projectArchive, sampleFor } from '../../library/testing/pushFixtures';
import { buildProjectPpak } from '../../projects/archive/projectPpak';

beforeEach(async () => {
  await freshLibraryDatabase();
  useBrowserLibrary();
});

const PY_ZIP = `
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
for i in z.infolist(): print(i.filename, i.compress_type, i.file_size)
`;

function zipListing(bytes: Uint8Array): { unzip: string; entries: string[][] } {
  const dir = mkdtempSync(join(tmpdir(), 'tw-zip-'));
  const path = join(dir, 'a.zip');
  writeFileSync(path, bytes);
  return {
    unzip: execFileSync('unzip', ['-t', path]).toString(),
    entries: execFileSync('python3', ['-c', PY_ZIP, path])
      .toString()
      .trim()
      .split('\n')
      .map((line) => line.split(/ (?=\d+ \d+$)| (?=\d+$)/)),
  };
}

async function only(): Promise<LibraryProject> {
  const [record] = await listProjects();
  return (await getProject(record.id))!;
}

describe('project backup (.ppak)', () => {
  it('stores the archive as P01 and each sample by sound id, uncompressed, names without folders', () => {
    const ppak = buildProjectPpak({
      tarData: projectArchive([['a', 1, 5]]),
      samples: [sampleFor(5, 5, { name: 'Kick/Hard' }), sampleFor(12, 12, { name: undefined })],
    });
    const { unzip, entries } = zipListing(ppak);
    expect(unzip).toMatch(/No errors detected/);
    expect(entries.map(([name, method]) => [name, method])).toEqual([
      ['/meta.json', '0'],
      ['/manifest.json', '0'],
      ['/projects/P01.tar', '0'],
      ['/sounds/5 KickHard.wav', '0'],
      ['/sounds/12 Sound 12.wav', '0'],
    ]);
  });
});

describe('importProjectArchive', () => {
  it('imports "Live set.ppak" with only the sounds its sample pads play, each once', async () => {
    const tar = projectArchive([
      ['a', 1, 5],
      ['b', 2, 5],
      ['c', 3, 7],
    ]);
    const ppak = buildProjectPpak({
      tarData: tar,
      samples: [sampleFor(5, 5, { name: 'kick' }), sampleFor(7), sampleFor(40)],
    });
    const progress: string[] = [];
    const result = await importProjectArchive(ppak, 'Live set.ppak', {
      extraTags: ['imported'],
      onProgress: (text) => progress.push(text),
    });
    // a record nothing checked: its export says so, and so does the import of it
    expect(result).toEqual({
      imported: 1,
      names: ['Live set'],
      warnings: [
        'Not checked: this backup holds no checksum recorded on the device for project P01 and the sounds for slots 5 and 7, so a change to their files since they were read from the device would not be noticed.',
      ],
      missingSounds: [],
    });
    expect(progress).toEqual(['Extracting project from backup...', 'Importing Live set (1/1)...']);
    const record = await only();
    expect(record.checkedChecksum).toBeUndefined();
    expect(record.samples!.map((s) => s.checkedChecksum)).toEqual([undefined, undefined]);
    expect(record.tarData).toEqual(tar);
    expect(record.tags).toEqual(['imported']);
    expect(record.sourceDeviceModel).toBeUndefined();
    expect(record.samples!.map((s) => [s.soundId, s.name])).toEqual([
      [5, 'kick'],
      [7, 's7'],
    ]);
    expect(record.samples![0].wavData).toEqual(sampleFor(5, 5).wavData);
  });

  it('imports every project of a device backup, tagged and modelled by its device name', async () => {
    const blob = await createBackupArchive({
      type: 'full',
      deviceModel: 'EP-133',
      deviceSerial: 'S1',
      samples: [
        { slot: 3, filename: '003.pcm', data: pcm(3), metadata: { name: 'hat', channels: 1 } },
        { slot: 9, filename: '009.pcm', data: pcm(9), metadata: null },
      ],
      projectTars: new Map([
        ['01', projectArchive([['a', 1, 3]])],
        ['04', projectArchive([['d', 4, 9]])],
      ]),
    });
    const bytes = new Uint8Array(await blob.arrayBuffer());
    const result = await importProjectArchive(bytes, 'device.pak', { extraTags: ['imported'] });
    expect(result.names.sort()).toEqual(['P01', 'P04']);
    const records = await listProjects({ field: 'name', direction: 'asc' });
    expect(records.map((r) => [r.name, r.tags, r.sourceDeviceModel])).toEqual([
      ['P01', ['imported', 'EP-133'], 'EP-133'],
      ['P04', ['imported', 'EP-133'], 'EP-133'],
    ]);
    const p04 = (await getProject(records[1].id))!;
    expect(p04.samples!.map((s) => s.soundId)).toEqual([9]);
    expect(extractWavPcm(p04.samples![0].wavData)).toEqual(pcm(9));
  });

  describe('a device backup whose manifest is gone', () => {
    const settings = {
      channels: 1,
      samplerate: 46875,
      format: 's24',
      'sound.rootnote': 48,
      'sound.pan': -4,
      'sound.amplitude': 80,
    };
    const tars = new Map([['01', projectArchive([['a', 1, 3]])]]);
    const withoutManifest = async (blob: Blob) => {
      const opened = BoundedZip.open(new Uint8Array(await blob.arrayBuffer()));
      const members: Record<string, Uint8Array> = {};
      for (const { name } of opened.files)
        if (name !== '/manifest.json') members[name] = opened.read(name);
      return zipSync(members);
    };

    it("takes each sound's name and settings from the device record its own WAV carries", async () => {
      const blob = await createBackupArchive({
        type: 'full',
        deviceModel: 'EP-133',
        deviceSerial: 'S1',
        samples: [
          {
            slot: 3,
            filename: '003.pcm',
            data: pcm(3),
            metadata: { ...settings, name: 'snare/hat' },
          },
        ],
        projectTars: tars,
      });
      expect((await parseBackupArchive(blob)).samples.get(3)?.data).toEqual(pcm(3));
      const result = await importProjectArchive(await withoutManifest(blob), 'renamed.pak');
      // without its manifest the backup holds no checksum to check anything against
      expect(result.warnings).toEqual([
        'Not checked: this backup holds no checksum recorded on the device for project P01 and the sound for slot 3, so a change to their files since they were read from the device would not be noticed.',
      ]);
      const [sample] = (await only()).samples!;
      expect(sample.name).toBe('snare/hat');
      expect(sample.metadata).toMatchObject({ ...settings, name: 'snare/hat' });
      expect(extractWavPcm(sample.wavData)).toEqual(pcm(3));
    });

    it('keeps the settings a WAV of settings keys only holds, and says what is lost', async () => {
      // a backup's WAV as older backups wrote it: the TNGE keys, not the device's whole record
      const wav = buildDeviceSampleWav(pcm(3), deviceMetadataToWavOptions(settings));
      const zip = zipSync({
        '/meta.json': new TextEncoder().encode(JSON.stringify({ device_name: 'EP-133' })),
        '/projects/P01.tar': projectArchive([
          ['a', 1, 3],
          ['b', 2, 9],
        ]),
        '/sounds/003 snarehat.wav': wav,
        '/sounds/009.pcm': pcm(9),
      });
      const result = await importProjectArchive(zip, 'old.pak');
      expect(result.warnings).toEqual([
        'The sound in slot 3 has only the settings its file holds (play mode, root note, pitch, pan, amplitude, envelope and tempo): a "/" or "\\" in its name, the sample format and multisample zones are lost. The sound in slot 9 has no settings at all: it comes back with the device\'s default settings, and its name loses any "/" or "\\" ("snare/hat" becomes "snarehat"). The sound in slot 3 takes its settings from a file that may hold the sound format\'s default values where the device held none (play mode, root note, pitch, pan, amplitude, envelope, time mode and sample mode), as older backups filled them in: those values are written to the device as they are.',
        'Not checked: this backup holds no checksum recorded on the device for project P01 and the sounds for slots 3 and 9, so a change to their files since they were read from the device would not be noticed.',
      ]);
      const samples = (await only()).samples!;
      expect(samples.map((s) => [s.soundId, s.name])).toEqual([
        [3, 'snarehat'],
        [9, 'Sound 9'],
      ]);
      expect(samples[0].metadata).toMatchObject({
        'sound.rootnote': 48,
        'sound.pan': -4,
        'sound.amplitude': 80,
      });
      expect(samples[0].metadata).not.toHaveProperty('format');
    });
  });

  it('wraps a raw .pcm sound in a device WAV with its manifest metadata', async () => {
    const zip = zipSync({
      'meta.json': new TextEncoder().encode(JSON.stringify({ device_name: 'Mystery box' })),
      'manifest.json': new TextEncoder().encode(
        JSON.stringify({ sounds: [{ slot: 21, metadata: { name: 'bass', samplerate: 44100 } }] }),
      ),
      'projects/2.tar': projectArchive([['b', 1, 21]]),
      'sounds/021.pcm': pcm(21),
    });
    await importProjectArchive(zip, 'old.pak');
    const record = await only();
    expect(record.name).toBe('P02');
    // an unknown label is kept as a tag but is not a model id
    expect(record.tags).toEqual(['Mystery box']);
    expect(record.sourceDeviceModel).toBeUndefined();
    const [sample] = record.samples!;
    expect(sample.metadata).toEqual({ name: 'bass', samplerate: 44100 });
    expect(extractWavPcm(sample.wavData)).toEqual(pcm(21));
    expect(parseWavFile(sample.wavData)?.sampleRate).toBe(44100);
  });

  it.each([
    ['song.TAR', projectArchive([['a', 1, 5]]), null, 'song.TAR'],
    [
      'empty.pak',
      zipSync({ 'sounds/001 a.wav': pcm(1) }),
      'Invalid .pak file: no project tars found',
      null,
    ],
    ['empty.ppak', zipSync({ 'x.txt': pcm(1) }), 'Invalid .ppak file: no project tar found', null],
    [
      'kit.zip',
      zipSync({ 'projects/P01.tar': projectArchive([]) }),
      'Unsupported file type. Please import a .tar, .ppak, or .pak file.',
      null,
    ],
  ])('%s', async (fileName, bytes, error, name) => {
    const run = importProjectArchive(bytes, fileName);
    if (error) {
      await expect(run).rejects.toThrow(error);
      expect(await listProjects()).toEqual([]);
    } else {
      // a plain project file carries no checksum recorded on the device, and the import says so
      await expect(run).resolves.toEqual({
        imported: 1,
        names: [name],
        warnings: [
          `Not checked: ${fileName} holds no checksum recorded on the device for project “${name}”, so a change to its file since it was read from the device would not be noticed.`,
        ],
        missingSounds: [],
      });
    }
  });

  it('refuses an archive with more entries than the backup reader takes, before inflating', async () => {
    const files: Record<string, Uint8Array> = { 'projects/P01.tar': projectArchive([]) };
    for (let i = 0; i < 5001; i++) files[`pad/${i}.txt`] = new Uint8Array(1);
    await expect(importProjectArchive(zipSync(files), 'many.pak')).rejects.toThrow(
      'This backup file lists more members than any backup holds. Nothing was added to the library.',
    );
    expect(() => BoundedZip.open(zipSync(files), { entry: 1, total: 1, entries: 5000 })).toThrow(
      'more than 5000 members',
    );
    expect(await listProjects()).toEqual([]);
  });
});

describe('importProjectArchive on damaged or hostile archives', () => {
  const NOTHING = 'Nothing was added to the library.';

  it('gives back a library project backup to Backup & Restore and to the library with its metadata and checksums', async () => {
    const metadata = {
      name: 'kick',
      channels: 1,
      samplerate: 46875,
      // a "crc" of the record that nothing checked the bytes against: it never travels
      crc: 99,
      'sound.rootnote': 48,
      'sound.pan': -4,
      'sound.amplitude': 80,
    };
    const tar = projectArchive([['a', 1, 5]]);
    const soundCrc = deviceCrc32(pcm(5));
    const ppak = buildProjectPpak({
      tarData: tar,
      checkedChecksum: deviceCrc32(tar),
      samples: [sampleFor(5, 5, { name: 'Kick/Hard', metadata, checkedChecksum: soundCrc })],
      sourceDeviceModel: 'EP-133',
    });
    const blob = new Blob([ppak as BlobPart]);
    const info = await getBackupInfo(blob);
    expect(info).toMatchObject({
      isValid: true,
      manifest: {
        type: 'project',
        projectId: '01',
        projects: ['01'],
        projectChecksums: { '01': deviceCrc32(tar) },
        unchecked: { sounds: [], projects: [] },
      },
    });
    const parsed = await parseBackupArchive(blob);
    const kept = { ...metadata, crc: soundCrc, name: 'Kick/Hard' };
    expect(parsed.samples.get(5)?.metadata).toEqual(kept);
    expect(parsed.samples.get(5)?.data).toEqual(pcm(5));
    expect(parsed.projects.get('01')).toEqual(tar);
    expect(parsed.unchecked).toEqual({ sounds: [], projects: [] });

    const again = await importProjectArchive(ppak, 'Again.ppak');
    expect(again.warnings).toEqual([]);
    const record = await only();
    expect(record.tags).toEqual(['EP-133']);
    expect(record.samples![0].metadata).toEqual(kept);
    expect(record.samples![0].wavData).toEqual(sampleFor(5, 5).wavData);
    // checked travels: the record keeps the device's checksums the export carried
    expect(record.checkedChecksum).toBe(deviceCrc32(tar));
    expect(record.samples![0].checkedChecksum).toBe(soundCrc);
  });

  it('checks a huge sound no pad plays without keeping it, and counts what it inflates', async () => {
    const tar = projectArchive([['a', 1, 5]]);
    const sound = sampleFor(5).wavData;
    const meta = new TextEncoder().encode(JSON.stringify({ device_name: 'EP-133' }));
    // 64 MiB of zeros compress to about 64 KiB.
    const zip = zipSync({
      'meta.json': meta,
      'projects/P01.tar': tar,
      'sounds/005 kick.wav': sound,
      'sounds/007 unused.wav': new Uint8Array(64 * 1024 * 1024),
    });
    expect(zip.length).toBeLessThan(1024 * 1024);
    const stats = { inflatedBytes: 0 };
    await importProjectArchive(zip, 'set.pak', { stats });
    // every sound is checked, as a restore checks it, so damage in one no pad plays is told
    expect(stats.inflatedBytes).toBe(meta.length + tar.length + sound.length + 64 * 1024 * 1024);
    expect((await only()).samples!.map((s) => s.soundId)).toEqual([5]);
  });

  it.each([
    [
      'a played sound declared larger than any device memory',
      () => {
        const zip = zipSync({
          'projects/P01.tar': projectArchive([['a', 1, 5]]),
          // Stored, so the size bound (not the DEFLATE ratio) is what refuses it.
          'sounds/005 big.wav': [sampleFor(5).wavData, { level: 0 }],
        });
        return declareCentralSize(zip, 'sounds/005 big.wav', 200 * 1024 * 1024);
      },
      `The backup is damaged: sounds/005 big.wav is larger than anything a device can hold. ${NOTHING}`,
    ],
    [
      'a played sound with a flipped bit',
      () => {
        const zip = zipSync({
          'projects/P01.tar': [projectArchive([['a', 1, 5]]), { level: 0 }],
          'sounds/005 kick.wav': [sampleFor(5).wavData, { level: 0 }],
        });
        const at = new TextDecoder('latin1').decode(zip).indexOf('sounds/005 kick.wav');
        zip[at + 'sounds/005 kick.wav'.length + 100] ^= 0x40;
        return zip;
      },
      `The backup is damaged: sounds/005 kick.wav does not match its checksum. ${NOTHING}`,
    ],
    [
      'a cut-short archive',
      () => zipSync({ 'projects/P01.tar': projectArchive([['a', 1, 5]]) }).subarray(0, 300),
      `This backup file is incomplete or damaged. ${NOTHING}`,
    ],
    [
      'two sounds for one slot',
      () =>
        zipSync({
          'projects/P01.tar': projectArchive([['a', 1, 5]]),
          'sounds/005 kick.wav': sampleFor(5).wavData,
          'sounds/005 other.wav': sampleFor(5).wavData,
        }),
      `This backup holds more than one file for slot 5 ("sounds/005 kick.wav", "sounds/005 other.wav"), so it is not clear which one to import. ${NOTHING} Keep one file per slot (for example by taking a fresh backup) and import it again.`,
    ],
  ])('refuses %s before adding anything', async (_, make, text) => {
    await expect(importProjectArchive(make(), 'x.pak')).rejects.toThrow(text);
    expect(await listProjects()).toEqual([]);
  });

  it.each([
    [
      'a tar whose first header is damaged',
      () => {
        const tar = projectArchive([['a', 1, 5]]);
        tar[101] ^= 0x01;
        return tar;
      },
      `The project archive of song is damaged: the header of "pads/" does not match its checksum. ${NOTHING}`,
    ],
    [
      'a tar whose second header is noise',
      () => {
        const tar = projectArchive([['a', 1, 5]]);
        const noise = [0x49, 0x0e, 0x57, 0x7a, 0xff, 0xfe, 0x73, 0x51, 0x2c, 0x33, 0x9d];
        tar.set(noise, 512);
        return tar;
      },
      `The project archive of song is damaged: the header of entry 2 (at byte 512) does not match its checksum. ${NOTHING}`,
    ],
    [
      'a tar whose first header is zeroed but whose members follow',
      () => {
        const tar = projectArchive([['a', 1, 5]]);
        tar.fill(0, 0, 100);
        return tar;
      },
      `The project archive of song is damaged: the header at byte 0 does not match its checksum. ${NOTHING}`,
    ],
    [
      'a tar of many members and no project file',
      () =>
        emulatorTar(
          Array.from({ length: 2000 }, (_, i) => ({ name: `junk/${i}`, data: new Uint8Array(1) })),
        ),
      'This file holds no EP project.',
    ],
    [
      'a tar of more members than any project has',
      () => emulatorTar(Array.from({ length: 5000 }, (_, i) => ({ name: `pads/a/x${i}` }))),
      `The project archive of song has more than 4096 entries, far more than a device project. ${NOTHING}`,
    ],
    ['an empty tar', () => new Uint8Array(1024), 'This file holds no EP project.'],
  ])('refuses %s', async (_, make, text) => {
    await expect(importProjectArchive(make(), 'song.tar')).rejects.toThrow(text);
    expect(await listProjects()).toEqual([]);
  });
});

/** Rewrites the uncompressed size the central directory gives a member. */
function declareCentralSize(zip: Uint8Array, name: string, size: number): Uint8Array {
  const out = zip.slice();
  const view = new DataView(out.buffer);
  const at = new TextDecoder('latin1').decode(out).lastIndexOf(name) - 46;
  expect(view.getUint32(at, true)).toBe(0x02014b50);
  view.setUint32(at + 24, size, true);
  return out;
}
