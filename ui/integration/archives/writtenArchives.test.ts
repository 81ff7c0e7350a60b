// Every archive the program writes for itself to read again: it passes `unzip -t`, every member
// reads back through the shared reader with its checksum, and the program's own reader accepts
// it with its metadata.
import 'fake-indexeddb/auto';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beforeEach, describe, expect, it } from 'vitest';
import { createBackupArchive, createSamplesExport, parseBackupArchive } from '../../project-codec';
import { BoundedZip } from '../../core';
import {
  buildPackZip,
  type PackSample,
  getProject,
  importProjectArchive,
  listProjects,
} from '../../library';
import { readPackZip } from '../../packs-network';
import { buildProjectPpak } from '../../projects';
import { freshLibraryDatabase, useBrowserLibrary } from '../../library/testing/libraryHarness';
import { pcm, projectArchive } from '../../library/testing/pushFixtures';
import { projectTar, wavOf } from '../../testing/archives/hostileArchives';

beforeEach(async () => {
  await freshLibraryDatabase();
  useBrowserLibrary();
});

function unzipTest(bytes: Uint8Array): string {
  const path = join(mkdtempSync(join(tmpdir(), 'tw-written-')), 'a.zip');
  writeFileSync(path, bytes);
  return execFileSync('unzip', ['-t', path], { encoding: 'utf8' });
}

/** Every member read through the shared reader (which checks sizes and CRC-32s). */
function readAll(bytes: Uint8Array): Map<string, Uint8Array> {
  const zip = BoundedZip.open(bytes);
  return new Map(zip.files.map((entry) => [entry.name, zip.read(entry.name)]));
}

const bytesOf = async (blob: Blob) => new Uint8Array(await blob.arrayBuffer());

const metadata = {
  name: 'snare',
  channels: 1,
  samplerate: 46875,
  'sound.rootnote': 62,
  'sound.pan': 3,
  'sound.amplitude': 90,
};

describe('archives the program writes', () => {
  it('device backup: unzip -t, every member, and the backup reader with metadata', async () => {
    const bytes = await bytesOf(
      await createBackupArchive({
        type: 'project',
        deviceModel: 'EP-133',
        deviceSerial: 'S',
        projectId: '01',
        samples: [{ slot: 2, filename: '002 snare.pcm', data: pcm(2), metadata }],
        projectTars: new Map([['01', projectTar()]]),
      }),
    );
    expect(unzipTest(bytes)).toMatch(/No errors detected/);
    expect([...readAll(bytes).keys()]).toHaveLength(4);
    const parsed = await parseBackupArchive(new Blob([bytes as BlobPart]));
    expect(parsed.samples.get(2)).toMatchObject({ data: pcm(2), metadata });
    expect(parsed.projects.get('01')).toEqual(projectTar());
  });

  it('samples export: unzip -t, and the pack reader takes every WAV', async () => {
    const bytes = await bytesOf(
      await createSamplesExport({
        samples: [
          { slot: 2, filename: '002 snare.pcm', data: pcm(2), metadata },
          { slot: 3, filename: '003.pcm', data: pcm(3), metadata: null },
        ],
      }),
    );
    expect(unzipTest(bytes)).toMatch(/No errors detected/);
    const { sources } = readPackZip(bytes);
    expect(sources.map((s) => s.displayName)).toEqual(['002 snare', '003']);
    expect((await sources[0].load()).length).toBe(readAll(bytes).get('002 snare.wav')!.length);
  });

  it('library project backup: unzip -t, Backup & Restore and the library take it with metadata', async () => {
    const tar = projectArchive([['a', 1, 2]]);
    const bytes = buildProjectPpak({
      tarData: tar,
      samples: [{ soundId: 2, wavData: wavOf(pcm(2)), name: 'snare', metadata }],
      sourceDeviceModel: 'EP-40',
    });
    expect(unzipTest(bytes)).toMatch(/No errors detected/);
    readAll(bytes);
    const parsed = await parseBackupArchive(new Blob([bytes as BlobPart]));
    expect(parsed.samples.get(2)).toMatchObject({ data: pcm(2), metadata });
    expect(parsed.manifest).toMatchObject({ deviceModel: 'EP-40', type: 'project' });
    await importProjectArchive(bytes, 'Back.ppak');
    const [record] = await listProjects();
    const full = (await getProject(record.id))!;
    expect(full.sourceDeviceModel).toBe('EP-40');
    expect(full.samples).toEqual([{ soundId: 2, wavData: wavOf(pcm(2)), name: 'snare', metadata }]);
  });

  it('pack ZIP: unzip -t, and pack import takes names, order and root notes', async () => {
    const samples = [
      ['Kick', 36],
      ['Hat', 42],
    ].map(
      ([name, rootNote], i) =>
        ({
          id: `s${i}`,
          name,
          rootNote,
          audioData: wavOf(pcm(i)),
          sampleRate: 46875,
          bitDepth: 16,
          channels: 1,
        }) as PackSample,
    );
    const { bytes } = buildPackZip(
      { id: 'p', name: 'Kit', createdAt: 1, modifiedAt: 1, samples },
      Date.UTC(2026, 0, 1),
      '',
    );
    expect(unzipTest(bytes)).toMatch(/No errors detected/);
    readAll(bytes);
    const read = readPackZip(bytes);
    expect(read.packName).toBe('Kit');
    expect(read.sources.map((s) => [s.displayName, s.rootNote])).toEqual([
      ['Kick', 36],
      ['Hat', 42],
    ]);
    expect(await read.sources[1].load()).toEqual(wavOf(pcm(1)));
  });
});
