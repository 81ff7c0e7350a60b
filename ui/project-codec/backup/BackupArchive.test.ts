// The backup archive read back by unzip and Python's zipfile, and by its own reader.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { unzipSync, zipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { buildPcm16Wav } from '../../audio';
import { boundedJsonWork } from '../../core';
import {
  createBackupArchive,
  createSamplesExport,
  formatFileSize,
  generateBackupFilename,
  getBackupInfo,
  isBackupFile,
  parseBackupArchive,
  validateBackupCompatibility,
} from './BackupArchive';
import { refusalTextFor } from './backupRefusal';
import { crc32 as deviceCrc32 } from '../../testing/device-emulator';
import type { ArchiveReadStats, BackupSampleInput, DamagedMember } from './backupTypes';

/** The members as an independent reader (fflate's own) sees them. */
const readZip = (bytes: Uint8Array) => new Map(Object.entries(unzipSync(bytes)));

const pcm = (seed: number, frames = 200) =>
  Uint8Array.from({ length: frames * 2 }, (_, i) => (i * 31 + seed * 7) & 0xff);

const samples: BackupSampleInput[] = [
  {
    slot: 7,
    filename: '007.pcm',
    data: pcm(1),
    metadata: { name: 'kick', channels: 1, samplerate: 46875 },
  },
  {
    slot: 12,
    filename: '012 Snare 2.pcm',
    data: pcm(2),
    metadata: { name: 'other', channels: 2, samplerate: 44100 },
  },
  { slot: 5, filename: '005.pcm', data: pcm(3), metadata: null },
  { slot: 9, filename: '009.pcm', data: pcm(4), metadata: { name: 'a/b\\c' } },
];
const tars = new Map([
  ['01', pcm(9, 700)],
  ['03', pcm(8, 700)],
]);

async function fileOf(blob: Blob): Promise<string> {
  const path = join(mkdtempSync(join(tmpdir(), 'pak-')), 'backup.pak');
  writeFileSync(path, new Uint8Array(await blob.arrayBuffer()));
  return path;
}

const PY_LIST = `
import sys, zipfile, json
z = zipfile.ZipFile(sys.argv[1])
print(json.dumps([[i.filename, i.compress_type, i.is_dir(), i.file_size] for i in z.infolist()]))
assert z.testzip() is None
`;

describe('backup archive writer', () => {
  it('writes members in order, without folder entries, all DEFLATE, readable by unzip and zipfile', async () => {
    const blob = await createBackupArchive({
      type: 'full',
      deviceModel: 'EP-133',
      deviceSerial: 'S1',
      samples,
      projectTars: tars,
    });
    const path = await fileOf(blob);
    expect(execFileSync('unzip', ['-t', path]).toString()).toMatch(/No errors detected/);
    const listed = JSON.parse(execFileSync('python3', ['-c', PY_LIST, path]).toString()) as [
      string,
      number,
      boolean,
      number,
    ][];
    expect(listed.map((m) => m[0])).toEqual([
      '/meta.json',
      '/manifest.json',
      '/sounds/007 kick.wav',
      '/sounds/012 Snare 2.wav',
      '/sounds/005.wav',
      '/sounds/009 abc.wav',
      '/projects/P01.tar',
      '/projects/P03.tar',
    ]);
    expect(listed.every((m) => m[1] === 8 && !m[2])).toBe(true);
    expect(listed[6][3]).toBe(1400);
  });

  it('writes the metadata record and manifest with their field order and values', async () => {
    const blob = await createBackupArchive({
      type: 'project',
      deviceModel: 'EP-1320',
      deviceSerial: 'XY',
      samples: samples.slice(0, 3),
      projectId: '01',
      projectTars: new Map([['01', tars.get('01')!]]),
    });
    const files = readZip(new Uint8Array(await blob.arrayBuffer()));
    const metaText = new TextDecoder().decode(files.get('/meta.json'));
    const meta = JSON.parse(metaText);
    expect(Object.keys(meta)).toEqual([
      'info',
      'pak_version',
      'pak_type',
      'pak_release',
      'device_name',
      'device_sku',
      'device_version',
      'generated_at',
      'author',
    ]);
    expect(meta).toMatchObject({
      device_name: 'EP-1320',
      device_sku: 'unknown',
      device_version: '1.0.0',
    });
    expect(metaText).toContain('\n  "info"');
    const manifest = JSON.parse(new TextDecoder().decode(files.get('/manifest.json')));
    expect(Object.keys(manifest)).toEqual([
      'version',
      'deviceModel',
      'deviceSerial',
      'timestamp',
      'type',
      'projectId',
      'sounds',
      'appVersion',
      'totalSampleSize',
      'projects',
      'projectChecksums',
      'unchecked',
    ]);
    expect(manifest.projects).toEqual(['01']);
    // these samples carry no checksum from a device, so the manifest says they were not checked
    expect(manifest.unchecked).toEqual({
      sounds: samples.slice(0, 3).map((s) => s.slot),
      projects: [],
    });
    // each project's CRC-32 as an independent implementation (Python's zlib) computes it
    const tarPath = join(mkdtempSync(join(tmpdir(), 'tar-')), 'P01.tar');
    writeFileSync(tarPath, tars.get('01')!);
    const crc = execFileSync('python3', [
      '-c',
      'import sys, zlib; print(zlib.crc32(open(sys.argv[1], "rb").read()))',
      tarPath,
    ]);
    expect(manifest.projectChecksums).toEqual({ '01': Number(crc.toString().trim()) });
    expect(manifest.sounds.map((s: { name: string; size: number }) => [s.name, s.size])).toEqual([
      ['kick', 400],
      ['Snare 2', 400],
      ['005.pcm', 400],
    ]);
    expect(manifest.totalSampleSize).toBe(1200);
    const full = await createBackupArchive({
      type: 'full',
      deviceModel: 'EP-40',
      deviceSerial: 'Z',
      samples,
    });
    const fullManifest = JSON.parse(
      new TextDecoder().decode(
        readZip(new Uint8Array(await full.arrayBuffer())).get('/manifest.json'),
      ),
    );
    expect(fullManifest).not.toHaveProperty('projectId');
  });

  it('reads back exactly the PCM, metadata and project tars it wrote', async () => {
    const blob = await createBackupArchive({
      type: 'full',
      deviceModel: 'EP-133',
      deviceSerial: 'S1',
      samples,
      projectTars: tars,
    });
    const parsed = await parseBackupArchive(blob);
    for (const sample of samples) {
      expect(parsed.samples.get(sample.slot)?.data).toEqual(sample.data);
    }
    expect(parsed.samples.get(12)?.metadata).toEqual(samples[1].metadata);
    expect([...parsed.projects.keys()]).toEqual(['01', '03']);
    expect(parsed.projects.get('03')).toEqual(tars.get('03'));
    expect(parsed.manifest.deviceSerial).toBe('S1');
  });

  it('exports samples as top-level WAV members only', async () => {
    const blob = await createSamplesExport({ samples: samples.slice(0, 2) });
    const path = await fileOf(blob);
    const listed = JSON.parse(execFileSync('python3', ['-c', PY_LIST, path]).toString());
    expect(listed.map((m: string[]) => m[0])).toEqual(['007 kick.wav', '012 Snare 2.wav']);
    const PY_WAV = `
import sys, zipfile, wave, io

w = wave.open(io.BytesIO(zipfile.ZipFile(sys.argv[1]).read('012 Snare 2.wav')))
print(w.getnchannels(), w.getframerate(), w.getsampwidth(), w.getnframes())
`;
    expect(execFileSync('python3', ['-c', PY_WAV, path]).toString().trim()).toBe('2 44100 2 100');
  });
});

describe('backup archive reader', () => {
  const zipOf = (files: Record<string, Uint8Array>) => new Blob([zipSync(files) as BlobPart]);
  const text = (value: unknown) => new TextEncoder().encode(JSON.stringify(value));

  it('synthesises a manifest from meta.json alone and finds slots in member names', async () => {
    const blob = zipOf({
      'meta.json': text({ device_name: 'EP-40', generated_at: '2026-01-01T00:00:00.000Z' }),
      'sounds/001 Kick.wav': buildPcm16Wav(pcm(1), 44100, 2),
      'sounds/002.pcm': pcm(2),
      'sounds/1000 x.wav': pcm(3),
      'sounds/000.wav': pcm(4),
      'notes/readme.txt': pcm(5),
      'projects/P02.tar': pcm(6),
      'projects/other.tar': pcm(7),
    });
    const parsed = await parseBackupArchive(blob);
    expect([...parsed.samples.keys()].sort((a, b) => a - b)).toEqual([1, 2, 100]);
    expect(parsed.manifest).toMatchObject({
      type: 'full',
      deviceSerial: 'Unknown',
      deviceModel: 'EP-40',
    });
    expect(parsed.manifest.totalSampleSize).toBe(400 + 400 + 400);
    // A WAV without device metadata keeps the layout its header states: stereo stays stereo.
    expect(parsed.samples.get(1)?.metadata).toEqual({
      name: 'Kick',
      channels: 2,
      samplerate: 44100,
    });
    expect(parsed.samples.get(2)?.metadata).toBeNull();
    expect(parsed.samples.get(1)?.data).toEqual(pcm(1));
    expect([...parsed.projects.keys()]).toEqual(['02']);
  });

  it('takes the data chunk after an odd-sized chunk, and tolerates broken JSON', async () => {
    const data = pcm(3, 10);
    const odd = new Uint8Array([
      ...new TextEncoder().encode('RIFF'),
      0,
      0,
      0,
      0,
      ...new TextEncoder().encode('WAVEjunk'),
      3,
      0,
      0,
      0,
      1,
      2,
      3,
      0,
      ...new TextEncoder().encode('data'),
      data.length,
      0,
      0,
      0,
      ...data,
    ]);
    const parsed = await parseBackupArchive(
      zipOf({ '/manifest.json': new TextEncoder().encode('{broken'), '/sounds/004 x.wav': odd }),
    );
    expect(parsed.samples.get(4)?.data).toEqual(data);
    expect(parsed.manifest.deviceModel).toBe('Unknown');
    const info = await getBackupInfo(
      zipOf({ '/manifest.json': new TextEncoder().encode('{broken') }),
    );
    expect(info.isValid).toBe(false);
  });

  it.each([
    [
      'nested a million levels deep',
      '['.repeat(1_000_000) + ']'.repeat(1_000_000),
      '/manifest.json nests deeper than 64 levels',
    ],
    [
      'a list, not a record',
      '[]',
      '/manifest.json holds no record, so its contents cannot be read',
    ],
    ['not JSON', '{broken', '/manifest.json is not valid JSON, so its contents cannot be read'],
  ])('quick check: a manifest %s fails naming the member', async (_, text, what) => {
    boundedJsonWork.scanned = 0;
    boundedJsonWork.parsed = 0;
    const blob = zipOf({
      '/meta.json': new TextEncoder().encode('{"device_name":"EP-133"}'),
      '/manifest.json': new TextEncoder().encode(text),
    });
    const info = await getBackupInfo(blob);
    expect(info.isValid).toBe(false);
    const prefix = 'The backup is damaged: ';
    const suffix = '. Nothing was changed on the device.';
    expect(info.error?.startsWith(prefix) && info.error.endsWith(suffix)).toBe(true);
    expect(info.error?.slice(prefix.length, -suffix.length)).toMatch(what);
    // The depth scan stops one level past the bound; the parser never sees the deep text.
    expect(boundedJsonWork.scanned).toBeLessThan(200);
    expect(boundedJsonWork.parsed).toBeLessThan(200);
    // The whole reader leaves the record out and reads the rest.
    expect((await parseBackupArchive(blob)).manifest.deviceModel).toBe('EP-133');
  });

  it('quick check: missing metadata, not a ZIP, and meta-only listings', async () => {
    // An archive without either record says so by a flag, not by its words.
    expect(await getBackupInfo(zipOf({ 'a.txt': pcm(1) }))).toEqual({
      isValid: false,
      error: 'Not a valid backup file (missing metadata)',
      lacksRecords: true,
    });
    const notZip = await getBackupInfo(new Blob([pcm(1)]));
    expect(notZip.isValid).toBe(false);
    expect(notZip.error).toBeTruthy();
    const metaOnly = await getBackupInfo(
      zipOf({
        'meta.json': text({ device_name: 'EP-133', generated_at: 'T' }),
        'sounds/003 Hat.wav': pcm(1),
      }),
    );
    expect(metaOnly.manifest?.sounds).toEqual([
      { slot: 3, filename: '003 Hat.wav', name: 'Hat', size: 0, metadata: null },
    ]);
  });

  it('refuses archives with too many entries before inflating them', async () => {
    const files: Record<string, Uint8Array> = {};
    for (let i = 0; i < 5001; i++) files[`f${i}`] = new Uint8Array(0);
    await expect(parseBackupArchive(zipOf(files))).rejects.toThrow(
      'This backup file lists more members than any backup holds. Nothing was changed on the device.',
    );
  });
});

describe('backup names and checks', () => {
  it('offers exactly the archive operations and nothing else', async () => {
    const archive = await import('./BackupArchive');
    expect(Object.keys(archive).sort()).toEqual([
      'createBackupArchive',
      'createSamplesExport',
      'formatFileSize',
      'generateBackupFilename',
      'generateSamplesExportFilename',
      'getBackupInfo',
      'isBackupFile',
      'parseBackupArchive',
      'validateBackupCompatibility',
    ]);
  });

  it('names files and sizes', () => {
    expect(generateBackupFilename('EP-133', 'S/1', 'project', '01')).toMatch(
      /^EP-133_S1_\d{4}-\d\d-\d\d_P01_backup\.ppak$/,
    );
    expect(generateBackupFilename('EP 40', 'S', 'full')).toMatch(/^EP40_S_.*_backup\.pak$/);
    expect([1023, 1024, 1048576].map(formatFileSize)).toEqual(['1023 B', '1.0 KB', '1.0 MB']);
    expect(['a.PAK', 'b.ppak', 'c.zip'].map(isBackupFile)).toEqual([true, true, false]);
  });

  it('checks compatibility; projects alone are enough to restore', () => {
    const manifest = {
      version: '1.0.0',
      deviceModel: 'EP-40',
      deviceSerial: 'A',
      timestamp: '',
      type: 'full' as const,
      sounds: [],
      appVersion: '',
      totalSampleSize: 0,
    };
    expect(validateBackupCompatibility(manifest, 'EP-133', 'B')).toEqual({
      isCompatible: false,
      warnings: [
        'Backup was created on EP-40, restoring to EP-133. Some features may not be compatible.',
        'Backup was created on a different device (A). Restoring to B.',
      ],
      errors: ['Backup contains no samples.'],
    });
    expect(validateBackupCompatibility(manifest, 'EP-40', 'A', 2).isCompatible).toBe(true);
  });
});

describe('backup archive reader on damaged archives', () => {
  const sounds: BackupSampleInput[] = [
    { slot: 1, filename: '001 kick.pcm', data: pcm(1), metadata: { name: 'kick' } },
    { slot: 2, filename: '002 snarehat.pcm', data: pcm(2), metadata: { name: 'snarehat' } },
  ];
  const DAMAGED =
    'The backup is damaged: /sounds/002 snarehat.wav does not match its checksum. Nothing was written to the device.';

  /** The backup with every member stored, so a flipped bit stays a flipped bit. */
  async function storedBackup(withCrc = false): Promise<Uint8Array> {
    const blob = await createBackupArchive({
      type: 'full',
      deviceModel: 'EP-133',
      deviceSerial: 'S',
      samples: withCrc
        ? sounds.map((s) => ({ ...s, metadata: { ...s.metadata, crc: 0x1234 } }))
        : sounds,
      projectTars: tars,
    });
    const members = unzipSync(new Uint8Array(await blob.arrayBuffer()));
    return zipSync(
      Object.fromEntries(Object.entries(members).map(([n, d]) => [n, [d, { level: 0 }]])),
    );
  }

  function offsetOf(bytes: Uint8Array, text: string): number {
    return new TextDecoder('latin1').decode(bytes).indexOf(text);
  }

  it('refuses a sound with one flipped bit, naming it, while the quick check reads only metadata', async () => {
    const bytes = await storedBackup();
    // The member's data starts right after its local header's name.
    const at =
      offsetOf(bytes, '/sounds/002 snarehat.wav') + '/sounds/002 snarehat.wav'.length + 200;
    bytes[at] ^= 0x01;
    await expect(parseBackupArchive(new Blob([bytes as BlobPart]))).rejects.toThrow(DAMAGED);
    const stats = { inflatedBytes: 0 };
    const info = await getBackupInfo(new Blob([bytes as BlobPart]), stats);
    expect(info.isValid).toBe(true);
    const members = unzipSync(bytes, { filter: (f) => f.name.endsWith('.json') });
    expect(stats.inflatedBytes).toBe(
      members['/meta.json'].length + members['/manifest.json'].length,
    );
  });

  it('refuses a sound whose PCM does not match the checksum the manifest recorded', async () => {
    const bytes = await storedBackup(true);
    await expect(parseBackupArchive(new Blob([bytes as BlobPart]))).rejects.toThrow(
      'The backup is damaged: /sounds/001 kick.wav does not match its checksum. Nothing was written to the device.',
    );
  });

  it.each([
    ['cut in half', (b: Uint8Array) => b.subarray(0, b.length >> 1)],
    ['cut before its last byte', (b: Uint8Array) => b.subarray(0, b.length - 1)],
    [
      'with a damaged central directory',
      (b: Uint8Array) => {
        const out = b.slice();
        out[offsetOf(out, 'PK\x01\x02') + 1] = 0;
        return out;
      },
    ],
  ])(
    'says a backup %s is incomplete or damaged, in the check and the reader',
    async (_, damage) => {
      const blob = new Blob([damage(await storedBackup()) as BlobPart]);
      const text = 'This backup file is incomplete or damaged. Nothing was changed on the device.';
      const info = await getBackupInfo(blob);
      expect(info).toEqual({ isValid: false, error: text, refusal: expect.any(Error) });
      // The same refusal in the library import's words, made where the damage was found.
      expect(refusalTextFor(info.refusal, 'library')).toBe(
        'This backup file is incomplete or damaged. Nothing was added to the library.',
      );
      await expect(parseBackupArchive(blob)).rejects.toThrow(text);
    },
  );

  it('restores an empty sound as empty (a zero-length data chunk at the end of its WAV)', async () => {
    const blob = await createBackupArchive({
      type: 'full',
      deviceModel: 'EP-133',
      deviceSerial: 'S',
      samples: [{ slot: 3, filename: '003 silence.pcm', data: new Uint8Array(0), metadata: null }],
    });
    const parsed = await parseBackupArchive(blob);
    expect(parsed.samples.get(3)?.data).toEqual(new Uint8Array(0));
    expect(parsed.manifest.sounds[0].size).toBe(0);
  });
});

describe('backup archive reader without a manifest', () => {
  const recorded: BackupSampleInput[] = [
    {
      slot: 4,
      filename: '004 snare.pcm',
      data: pcm(4),
      metadata: {
        name: 'snare/hat',
        channels: 2,
        samplerate: 44100,
        format: 's24',
        crc: deviceCrc32(pcm(4)),
        'sound.rootnote': 50,
        'sound.pan': -6,
        'sound.amplitude': 85,
        'time.mode': 'bar',
        'sample.mode': 'multi',
        regions: [{ 'sample.start': 0, 'sample.end': 99, 'sound.rootnote': 50 }],
      },
    },
    { slot: 5, filename: '005.pcm', data: pcm(5), metadata: null },
  ];

  it('takes each sound\'s whole device record (less "crc") from its own WAV', async () => {
    const blob = await createBackupArchive({
      type: 'full',
      deviceModel: 'EP-40',
      deviceSerial: 'S',
      samples: recorded,
    });
    expect((await parseBackupArchive(blob)).samples.get(4)?.metadata).toEqual(recorded[0].metadata);
    const members = readZip(new Uint8Array(await blob.arrayBuffer()));
    members.delete('/manifest.json');
    const parsed = await parseBackupArchive(
      new Blob([zipSync(Object.fromEntries(members)) as BlobPart]),
    );
    const { crc: _crc, ...kept } = recorded[0].metadata!;
    void _crc;
    expect(parsed.samples.get(4)).toMatchObject({
      data: pcm(4),
      metadata: kept,
      settingsFrom: 'file',
    });
    expect(parsed.manifest.sounds.find((s) => s.slot === 4)?.name).toBe('snare/hat');
    // a sound the device gave no record for has only its file's layout
    expect(parsed.samples.get(5)).toMatchObject({ data: pcm(5), settingsFrom: 'file-partly' });
    expect(parsed.samples.get(5)?.metadata).not.toHaveProperty('format');
    // read without a list of contents, nothing is taken as checked
    expect(parsed.unchecked.sounds).toEqual([4, 5]);
  });

  it('names a sound whose own settings record does not fit the device record, and takes the rest', async () => {
    const blob = await createBackupArchive({
      type: 'full',
      deviceModel: 'EP-40',
      deviceSerial: 'S',
      samples: [
        // A text where the record holds a number: what a damaged archive carries.
        { ...recorded[0], metadata: { ...recorded[0].metadata, 'sound.pan': 'left' as never } },
        recorded[1],
      ],
    });
    const members = readZip(new Uint8Array(await blob.arrayBuffer()));
    members.delete('/manifest.json');
    const parsed = await parseBackupArchive(
      new Blob([zipSync(Object.fromEntries(members)) as BlobPart]),
      undefined,
      { setAsideDamaged: true },
    );
    expect(parsed.damaged).toEqual([
      {
        member: '/sounds/004 snare.wav',
        slot: 4,
        what: '/sounds/004 snare.wav: its settings record does not fit: field "sound.pan" holds the text "left" where a number belongs',
      },
    ]);
    expect([...parsed.samples.keys()]).toEqual([5]);
  });
});

describe('backup archive reader setting damaged members aside', () => {
  /** A backup whose members are all stored, so bytes can be changed in place. */
  async function storedMembers(): Promise<Record<string, Uint8Array>> {
    const blob = await createBackupArchive({
      type: 'full',
      deviceModel: 'EP-133',
      deviceSerial: 'S',
      samples: samples.slice(0, 2),
      projectTars: tars,
    });
    const whole = await parseBackupArchive(blob);
    expect([whole.samples.size, whole.projects.size]).toEqual([2, 2]);
    return unzipSync(new Uint8Array(await blob.arrayBuffer()));
  }
  const stored = (members: Record<string, Uint8Array>) =>
    zipSync(Object.fromEntries(Object.entries(members).map(([n, d]) => [n, [d, { level: 0 }]])));

  it.each([
    [
      'a sound with a flipped bit',
      (members: Record<string, Uint8Array>) => {
        const bytes = stored(members);
        const name = '/sounds/012 Snare 2.wav';
        const at = new TextDecoder('latin1').decode(bytes).indexOf(name) + name.length + 150;
        bytes[at] ^= 0x10;
        return bytes;
      },
      { member: '/sounds/012 Snare 2.wav', slot: 12 } as DamagedMember,
      'does not match its checksum',
    ],
    [
      'a project re-zipped with other bytes than the device gave',
      (members: Record<string, Uint8Array>) =>
        stored({ ...members, '/projects/P01.tar': members['/projects/P03.tar'] }),
      { member: '/projects/P01.tar', projectId: '01' } as DamagedMember,
      'does not match its checksum',
    ],
  ])('%s: refused by default, left out and named on request', async (_, damage, which, what) => {
    const blob = new Blob([damage(await storedMembers()) as BlobPart]);
    const text = `The backup is damaged: ${which.member} ${what}. Nothing was written to the device.`;
    await expect(parseBackupArchive(blob)).rejects.toThrow(text);
    const parsed = await parseBackupArchive(blob, undefined, { setAsideDamaged: true });
    expect(parsed.damaged).toEqual([{ ...which, what: `${which.member} ${what}` }]);
    expect(parsed.samples.has(12)).toBe(which.slot === undefined);
    expect(parsed.samples.get(7)?.data).toEqual(samples[0].data);
    expect([...parsed.projects.keys()]).toEqual(which.projectId ? ['03'] : ['01', '03']);
    expect(parsed.projects.get('03')).toEqual(tars.get('03'));
  });

  it('restores the projects of a backup made before projects had checksums, as not checked', async () => {
    const members = await storedMembers();
    const manifest = JSON.parse(new TextDecoder().decode(members['/manifest.json']));
    // an older manifest kept neither the checksums nor what was not checked
    delete manifest.projectChecksums;
    delete manifest.unchecked;
    members['/projects/P01.tar'] = members['/projects/P03.tar'];
    members['/manifest.json'] = new TextEncoder().encode(JSON.stringify(manifest));
    const parsed = await parseBackupArchive(new Blob([stored(members) as BlobPart]));
    expect(parsed.projects.get('01')).toEqual(tars.get('03'));
    expect(parsed.unchecked.projects).toEqual([...tars.keys()].sort());
  });

  it('refuses a manifest that says what was not checked but lost the project checksums', async () => {
    const members = await storedMembers();
    const manifest = JSON.parse(new TextDecoder().decode(members['/manifest.json']));
    delete manifest.projectChecksums;
    members['/manifest.json'] = new TextEncoder().encode(JSON.stringify(manifest));
    await expect(parseBackupArchive(new Blob([stored(members) as BlobPart]))).rejects.toThrow(
      "The backup is damaged: /projects/P01.tar has no checksum in the backup's list of contents, so it cannot be checked. Nothing was written to the device.",
    );
  });

  it.each([
    ['/manifest.json', '{"sounds": ['],
    ['meta.json', 'not json'],
  ])('names %s when it is not valid JSON and changes nothing', async (member, body) => {
    const blob = new Blob([
      zipSync({
        [member]: new TextEncoder().encode(body),
        '/sounds/001 a.wav': pcm(1),
      }) as BlobPart,
    ]);
    const info = await getBackupInfo(blob);
    const damage = `The backup is damaged: ${member} is not valid JSON, so its contents cannot be read.`;
    expect(info).toEqual({
      isValid: false,
      error: `${damage} Nothing was changed on the device.`,
      refusal: expect.any(Error),
    });
    expect(refusalTextFor(info.refusal, 'library')).toBe(
      `${damage} Nothing was added to the library.`,
    );
  });
});

describe('backup archive reader work', () => {
  it('refuses a manifest of 100,000 entries as longer than any device, names the faults of one within the bound, and matches 999 sounds to their entries in one pass over each', async () => {
    const filler = Array.from({ length: 100_000 - 999 }, () => ({
      slot: 0,
      filename: '',
      name: '',
      size: 0,
      metadata: null,
    }));
    const sounds = Array.from({ length: 999 }, (_, i) => ({
      slot: i + 1,
      filename: `${i + 1}.wav`,
      name: `s${i + 1}`,
      size: 2,
      metadata: { name: `s${i + 1}`, channels: 1 },
    }));
    const withEntries = (entries: unknown[]) => {
      const files: Record<string, Uint8Array> = {
        '/manifest.json': new TextEncoder().encode(
          JSON.stringify({ deviceModel: 'EP-133', sounds: entries }),
        ),
      };
      for (const sound of sounds)
        files[`/sounds/${String(sound.slot).padStart(3, '0')}.pcm`] = new Uint8Array([1, 2]);
      return new Blob([zipSync(files) as BlobPart]);
    };
    // more entries than a device has slots: refused whole, before any entry is checked
    await expect(parseBackupArchive(withEntries([...filler, ...sounds]))).rejects.toThrow(
      'The backup is damaged: in /manifest.json, field "sounds" holds a list of 100000 items where a list of at most 999 sounds (one per slot) belongs. Nothing was written to the device.',
    );
    // within that bound, each entry's faults are named and counted
    await expect(
      parseBackupArchive(withEntries([...filler.slice(0, 500), ...sounds.slice(0, 499)])),
    ).rejects.toThrow(
      /^The backup is damaged: in \/manifest\.json, entry sounds\[0\], field "slot" holds the number 0 where a slot number from 1 to 999 belongs; .*; and \d+ more faults\. Nothing was written to the device\.$/,
    );
    const stats = { inflatedBytes: 0, manifestSteps: 0 };
    const parsed = await parseBackupArchive(withEntries(sounds), stats);
    expect(parsed.samples.size).toBe(999);
    expect(parsed.samples.get(999)?.metadata).toEqual({ name: 's999', channels: 1 });
    expect(stats.manifestSteps).toBe(999 + 999);
  });

  it('counts no entry checked and no text scanned for repeated keys in a manifest longer than any device, through both readers', async () => {
    const entry = (slot: number) => ({
      slot,
      filename: `${slot}.wav`,
      name: `s${slot}`,
      size: 2,
      metadata: { name: `s${slot}`, channels: 1 },
    });
    const archive = (count: number) =>
      new Blob([
        zipSync({
          '/manifest.json': new TextEncoder().encode(
            JSON.stringify({
              deviceModel: 'EP-133',
              sounds: Array.from({ length: count }, (_, i) => entry((i % 999) + 1)),
            }),
          ),
          '/sounds/001.pcm': new Uint8Array([1, 2]),
        }) as BlobPart,
      ]);
    // one entry past the longest list a device holds: refused with no work per entry
    const long: ArchiveReadStats = { inflatedBytes: 0 };
    await expect(parseBackupArchive(archive(150_000), long)).rejects.toThrow(
      'field "sounds" holds a list of 150000 items where a list of at most 999 sounds',
    );
    expect(long.manifestEntryChecks ?? 0).toBe(0);
    expect(long.manifestKeyScanChars ?? 0).toBe(0);
    const quick: ArchiveReadStats = { inflatedBytes: 0 };
    expect((await getBackupInfo(archive(1000), quick)).isValid).toBe(false);
    expect(quick.manifestEntryChecks ?? 0).toBe(0);
    expect(quick.manifestKeyScanChars ?? 0).toBe(0);
    // at the bound every entry is checked, once, and the text scanned once
    const full: ArchiveReadStats = { inflatedBytes: 0 };
    await parseBackupArchive(archive(999), full);
    expect(full.manifestEntryChecks).toBe(999);
    expect(full.manifestKeyScanChars).toBeGreaterThan(999 * 40);
  });
});
