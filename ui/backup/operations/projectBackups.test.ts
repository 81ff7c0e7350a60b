// Project backups, the all-projects ZIP, the samples export, cached-sample reuse and downloads
// checked against the device's checksum, with the real client against the emulated device.
import 'fake-indexeddb/auto';
import { unzipSync } from 'fflate';
import { beforeEach, describe, expect, it } from 'vitest';
import { crc32 } from '../../core';
import {
  deleteSampleCacheDatabase,
  getSampleData,
  openSampleCacheDb,
  sampleDataRow,
  setSampleData,
} from '../../device';
import { parseBackupArchive } from '../../project-codec';
import { emulatedBackupDevice, type EmulatedBackupDevice } from '../testing/emulatedBackupDevice';
import type { BackupProgress } from './backupConnection';
import { backupFullDevice } from './deviceBackups';
import {
  backupAllProjects,
  backupProjectWithSamples,
  findProjectSampleSlots,
} from './projectBackups';
import { exportAllSamples } from './sampleExport';
import { executeSmartRestore } from '../restore/smartRestore';

/** The members as an independent reader (fflate's own) sees them. */
const readZip = (bytes: Uint8Array) => new Map(Object.entries(unzipSync(bytes)));

/** Pads of P01 play slots 950 and 3 (twice), one pad names a node that is no sound; P03 plays 1. */
function assignPads(emulated: EmulatedBackupDevice): void {
  const { fs } = emulated.emulator;
  const sym = (project: number, group: string, pad: number, nodeId: number) => {
    fs.padNode(project, group, pad)!.metadata = { sym: nodeId };
  };
  sym(1, 'a', 1, fs.sound(950)!.id);
  sym(1, 'b', 5, fs.sound(3)!.id);
  sym(1, 'c', 2, fs.sound(3)!.id);
  sym(1, 'd', 12, 4321);
  sym(3, 'a', 1, fs.sound(1)!.id);
}

const bytesOf = async (blob: Blob) => new Uint8Array(await blob.arrayBuffer());

beforeEach(async () => {
  await deleteSampleCacheDatabase();
});

describe('project slots and project backups', () => {
  it('finds the slots a project plays, sorted and once each', async () => {
    const emulated = await emulatedBackupDevice();
    assignPads(emulated);
    const { connection, device } = emulated;
    const slotsOf = (id: string) =>
      findProjectSampleSlots(connection, device.projectsFolderId!, id, device.soundsFolderId);
    expect(await slotsOf('01')).toEqual([3, 950]);
    expect(await slotsOf('03')).toEqual([1]);
    expect(await slotsOf('02')).toEqual([]);
    await expect(slotsOf('10')).rejects.toThrow(
      'Project 10 not found on device (looking for folder "10" in projects)',
    );
  });

  it('backs up one project with exactly its samples and its archive', async () => {
    const emulated = await emulatedBackupDevice();
    const { connection, device, emulator } = emulated;
    const progress: BackupProgress[] = [];
    const { blob, filename } = await backupProjectWithSamples(
      device,
      connection,
      '01',
      [3, 950, 500],
      (p) => progress.push(p),
    );
    expect(filename).toMatch(/^EP-133_.+_\d{4}-\d{2}-\d{2}_P01_backup\.ppak$/);
    const backup = await parseBackupArchive(blob);
    expect(backup.manifest.type).toBe('project');
    expect(backup.manifest.projectId).toBe('01');
    expect([...backup.samples.keys()].sort((a, b) => a - b)).toEqual([3, 950]);
    expect(backup.samples.get(950)!.data).toEqual(emulator.fs.sound(950)!.data);
    expect([...backup.projects.keys()]).toEqual(['01']);
    expect(backup.projects.get('01')).toEqual(emulator.fs.projectFolder(1)!.data);
    expect(progress.at(-1)?.message).toMatch(/^Backup complete: 2 samples \(/);
  });

  it('restores a project backup into another project slot', async () => {
    const { connection, device, emulator } = await emulatedBackupDevice();
    const { blob } = await backupProjectWithSamples(device, connection, '01', [3, 950]);
    const backup = await parseBackupArchive(blob);
    const p01 = emulator.fs.projectFolder(1)!.data;
    emulator.fs.remove(emulator.fs.sound(950)!.id);
    const result = await executeSmartRestore(
      device,
      connection,
      backup,
      { targetProject: '05' },
      undefined,
      { sleep: async () => undefined },
    );
    expect(result).toMatchObject({ samplesUploaded: 1, samplesSkipped: 1, projectsRestored: 1 });
    expect(emulator.fs.sound(950)!.data).toEqual(backup.samples.get(950)!.data);
    expect(emulator.fs.projectFolder(5)!.data).toEqual(p01);
    expect(emulator.fs.projectFolder(1)!.data).toEqual(p01);
  });

  it.each([
    [[], 'No samples specified for project backup'],
    [[500, 600], 'None of the specified samples exist on the device'],
  ])('refuses slots %j', async (slots, text) => {
    const { connection, device } = await emulatedBackupDevice();
    await expect(backupProjectWithSamples(device, connection, '01', slots)).rejects.toThrow(text);
  });

  it('puts only projects that use samples into the all-projects ZIP', async () => {
    const emulated = await emulatedBackupDevice();
    assignPads(emulated);
    const progress: BackupProgress[] = [];
    const result = await backupAllProjects(emulated.device, emulated.connection, (p) =>
      progress.push(p),
    );
    expect(result.filename).toMatch(/^EP-133_.+_\d{4}-\d{2}-\d{2}_projects\.zip$/);
    const members = readZip(await bytesOf(result.blob));
    const names = [...members.keys()].sort();
    expect(names).toHaveLength(2);
    expect(names[0]).toMatch(/_P01_backup\.ppak$/);
    expect(names[1]).toMatch(/_P03_backup\.ppak$/);
    const p03 = await parseBackupArchive(new Blob([members.get(names[1])! as BlobPart]));
    expect([...p03.samples.keys()]).toEqual([1]);
    expect(progress.some((p) => p.message.startsWith('P03: Step 1/3: '))).toBe(true);
    expect(progress.at(-1)?.message).toBe('Projects backup complete: 2 projects backed up');
  });
});

describe('samples export and device without samples', () => {
  it('exports every sample as a WAV', async () => {
    const { connection, device, emulator } = await emulatedBackupDevice();
    const result = await exportAllSamples(device, connection);
    expect(result.sampleCount).toBe(4);
    expect(result.filename).toMatch(/_full_sample_export\.zip$/);
    const members = readZip(await bytesOf(result.blob));
    expect(members.size).toBe(4);
    for (const wav of members.values()) {
      expect(new TextDecoder().decode(wav.subarray(0, 4))).toBe('RIFF');
    }
    const kick = [...members.entries()].find(([name]) => name.startsWith('001'))!;
    const pcm = emulator.fs.sound(1)!.data!;
    expect(kick[1].subarray(kick[1].length - pcm.length)).toEqual(pcm);
  });

  it('fails backup and export when the device holds no samples', async () => {
    const { connection, device, emulator } = await emulatedBackupDevice();
    for (const node of emulator.fs.children(device.soundsFolderId)) emulator.fs.remove(node.id);
    await expect(backupFullDevice(device, connection)).rejects.toThrow(
      'No samples found on device',
    );
    await expect(exportAllSamples(device, connection)).rejects.toThrow(
      'No samples found on device',
    );
  });
});

describe('cached samples in a backup', () => {
  it('uses a cached copy only when its checksum is the device sample crc', async () => {
    const emulated = await emulatedBackupDevice();
    const { connection, device, emulator, requests } = emulated;
    const node = (slot: number) => emulator.fs.sound(slot)!;
    const crcOf = (slot: number) => node(slot).metadata.crc as number;
    const sameSizeOther = (slot: number) => node(slot).data!.map((b) => b ^ 0x5a);
    // Slot 1: the very sound. Slot 2: same size, no checksum. Slot 3: same size, an older
    // sound's checksum (its own, not the device's).
    await setSampleData(device.serial, 1, 1, node(1).data!, null, crcOf(1));
    await setSampleData(device.serial, 2, 2, sameSizeOther(2), null, null);
    await setSampleData(device.serial, 3, 3, sameSizeOther(3), null, crc32(sameSizeOther(3)));
    requests.length = 0;
    const progress: BackupProgress[] = [];
    const { blob } = await backupFullDevice(device, connection, (p) => progress.push(p));
    const backup = await parseBackupArchive(blob);
    for (const slot of [1, 2, 3, 950]) {
      expect(backup.samples.get(slot)!.data, `slot ${slot}`).toEqual(node(slot).data);
    }
    const downloads = requests.filter((r) => r === 'download').length;
    // Three sounds downloaded, plus the nine project archives.
    expect(downloads).toBe(3 + 9);
    expect(progress.some((p) => p.message === 'Step 1/3: Using cached kick...')).toBe(true);
  });
});

describe('downloads checked against the checksum the device reports', () => {
  const flip = (emulated: EmulatedBackupDevice, slot: number, times: number) =>
    emulated.emulator.addFault({
      when: { command: 5, sub: 3, phase: 0, fileId: slot },
      action: { kind: 'flipBit' },
      times,
    });
  const downloadsOf = (emulated: EmulatedBackupDevice, slot: number) =>
    emulated.emulator.requests.filter((r) => r.sub === 3 && r.phase === 0 && r.fileId === slot)
      .length;
  const hatInExport = async (blob: Blob) => {
    const [, wav] = [...readZip(await bytesOf(blob)).entries()].find(([n]) => n.startsWith('003'))!;
    return wav;
  };

  it.each([
    ['the samples export', (e: EmulatedBackupDevice) => exportAllSamples(e.device, e.connection)],
    [
      'a project backup',
      (e: EmulatedBackupDevice) => backupProjectWithSamples(e.device, e.connection, '01', [1, 3]),
    ],
  ])('%s fails naming a sound that never reads back whole', async (_, run) => {
    const emulated = await emulatedBackupDevice();
    flip(emulated, 3, Infinity);
    await expect(run(emulated)).rejects.toThrow(
      'Could not read the sound in slot 3 ("hat") whole: 3 reads did not match the checksum the device reports for it. Check the cable and try again.',
    );
    expect(downloadsOf(emulated, 3)).toBe(3);
  });

  it('the samples export reads a flipped download again and holds the device bytes', async () => {
    const emulated = await emulatedBackupDevice();
    flip(emulated, 3, 1);
    const progress: BackupProgress[] = [];
    const result = await exportAllSamples(emulated.device, emulated.connection, (p) =>
      progress.push(p),
    );
    const pcm = emulated.emulator.fs.sound(3)!.data!;
    const wav = await hatInExport(result.blob);
    expect(wav.subarray(wav.length - pcm.length)).toEqual(pcm);
    expect(downloadsOf(emulated, 3)).toBe(2);
    expect(progress.map((p) => p.message)).toContain('Downloading hat again...');
  });

  it('reads the settings again when the sound changed between them and its download', async () => {
    const emulated = await emulatedBackupDevice();
    const { fs } = emulated.emulator;
    const newer = fs.sound(3)!.data!.map((b) => b ^ 0x33);
    let changed = false;
    emulated.emulator.addFault({
      // the musician records over slot 3 just as its download starts
      when: (r) => {
        if (!changed && r.sub === 3 && r.phase === 0 && r.fileId === 3) {
          changed = true;
          fs.putSound(3, newer, { ...fs.sound(3)!.metadata, name: 'hat take 2' });
        }
        return false;
      },
      action: { kind: 'drop' },
    });
    const { blob, gaps } = await backupFullDevice(emulated.device, emulated.connection);
    expect(gaps).toBeUndefined();
    expect(downloadsOf(emulated, 3)).toBe(2);
    const backup = await parseBackupArchive(blob);
    expect(backup.samples.get(3)).toMatchObject({ data: newer, metadata: { name: 'hat take 2' } });
    expect(backup.manifest.sounds.find((s) => s.slot === 3)?.metadata?.crc).toBe(crc32(newer));
  });

  it('downloads a sound whose cached copy does not match its checksum, though filed under it', async () => {
    const emulated = await emulatedBackupDevice();
    const sound = emulated.emulator.fs.sound(3)!;
    // a row stored before the store checked what it was given
    const db = await openSampleCacheDb();
    const bad = sampleDataRow(
      emulated.device.serial,
      3,
      3,
      sound.data!.map((b) => b ^ 1),
      null,
    );
    await db.put('sampleData', { ...bad, checksum: sound.metadata.crc });
    const progress: BackupProgress[] = [];
    const { blob } = await backupFullDevice(emulated.device, emulated.connection, (p) =>
      progress.push(p),
    );
    expect((await parseBackupArchive(blob)).samples.get(3)!.data).toEqual(sound.data);
    expect(downloadsOf(emulated, 3)).toBe(1);
    expect(progress.map((p) => p.message)).toContain('Step 1/3: Downloading hat...');
    expect((await getSampleData(emulated.device.serial, 3))?.data).toEqual(sound.data);
  });
});
