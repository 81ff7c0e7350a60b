import { beforeEach, describe, expect, it } from 'vitest';
import { buildPcm16Wav } from '../../audio';
import { crc32, PROJECTS_ID, writesOf } from '../../testing/device-emulator';
import { clearAllDeviceCaches, saveDeviceCache } from '../../device';
import { decodeProject, GROUP_LETTERS, type LibrarySample } from '../../project-codec';
import { addProject } from '../../library';
import {
  emulatedProjectDevice,
  type EmulatedProjectDevice,
} from '../../project-codec/testing/deviceHarness';
import { freshLibraryDatabase, useBrowserLibrary } from '../../library/testing/libraryHarness';
import {
  damagedLibraryCopy,
  pcm,
  projectArchive,
  sampleFor,
  type PadRef,
} from '../../library/testing/pushFixtures';
import { pushProjectToDevice, pushWarningNotice, type PushOptions } from './pushProject';
import { changedSentence, soundCheckQuestion, type ProjectSoundCheck } from './soundCheck';

beforeEach(async () => {
  await freshLibraryDatabase();
  await clearAllDeviceCaches();
  useBrowserLibrary();
});

async function libraryProject(refs: PadRef[], samples: LibrarySample[]): Promise<string> {
  const tarData = projectArchive(refs);
  const record = await addProject({
    name: 'Song',
    bpm: 120,
    groups: [],
    tags: [],
    tarData,
    samples,
  });
  return record.id;
}

function recorder() {
  const sleeps: number[] = [];
  return { sleeps, sleep: async (ms: number) => void sleeps.push(ms) };
}

/** Sound ids of every pad of the archive now in a device project slot. */
async function devicePads(device: EmulatedProjectDevice, project: number) {
  const folder = device.emulator.fs.projectFolder(project)!;
  const decoded = await decodeProject(folder.data!, 'x');
  return GROUP_LETTERS.flatMap((g) =>
    decoded.groups[g].map((p) => `${g}${p.padNumber}:${p.soundId}`),
  );
}

async function push(device: EmulatedProjectDevice, id: string, options: PushOptions = {}) {
  const progress: number[] = [];
  const result = await pushProjectToDevice(
    id,
    'P1',
    device.connection,
    (p) => progress.push(p),
    options,
  );
  return { result, progress };
}

describe('a project holding what the device does not take', () => {
  it.each([
    [
      { 'sound.rootnote': 200 },
      'root note 200 is not one an EP-133 takes (a whole number from 0 to 127)',
    ],
    [{ 'sound.pitch': 99999 }, 'pitch 99999 is not one an EP-133 takes (a number from -48 to 48)'],
    [
      { 'sound.playmode': 'loop' },
      'play mode "loop" is not one an EP-133 takes (it takes "oneshot" or "key")',
    ],
  ])('%j is refused before the first write, naming sound and value', async (metadata, clause) => {
    const device = await emulatedProjectDevice({ sounds: [] });
    const id = await libraryProject([['a', 1, 12]], [sampleFor(12, 12, { metadata })]);
    const sent = device.emulator.requests.length;
    await expect(push(device, id, { targetModel: 'EP-133' })).rejects.toThrow(
      `Nothing was written to the device: sound 12 of “Song”: ${clause}.`,
    );
    expect(writesOf(device.emulator.requests.slice(sent))).toEqual([]);
  });

  it('cuts a long name with control characters to what the device keeps', async () => {
    const device = await emulatedProjectDevice({ sounds: [] });
    const name = 'bell\u0007 with a very long name';
    const id = await libraryProject([['a', 1, 12]], [sampleFor(12, 12, { metadata: { name } })]);
    const { result } = await push(device, id, {
      targetModel: 'EP-133',
      deviceSerial: device.emulator.serial,
    });
    expect(device.emulator.fs.sound(12)!.metadata.name).toBe('bell with a very');
    expect(pushWarningNotice(result)).toEqual({
      title: 'Project Pushed',
      message:
        'Mended for the device: sound 12: control characters taken out of the name; name cut to 16 characters ("bell with a very").',
    });
  });
});

describe('pushing a project with its samples', () => {
  it('uploads nothing for a sample the device already holds in its slot, and does not pause', async () => {
    const device = await emulatedProjectDevice({ sounds: [{ slot: 12, pcm: pcm(12) }] });
    const id = await libraryProject([['a', 1, 12]], [sampleFor(12)]);
    const { sleeps, sleep } = recorder();
    const { result, progress } = await push(device, id, {
      sleep,
      deviceSerial: device.emulator.serial,
    });
    expect(device.soundUploads).toEqual([]);
    expect(sleeps).toEqual([]);
    expect(result).toMatchObject({ uploaded: 0, skipped: 1, warnings: [] });
    expect(await devicePads(device, 1)).toEqual(['a1:12']);
    expect(progress[progress.length - 1]).toBe(100);
    expect(progress).toEqual([...progress].sort((a, b) => a - b));
  });

  it('reuses identical content the device holds in another slot instead of uploading it', async () => {
    const device = await emulatedProjectDevice({ sounds: [{ slot: 905, pcm: pcm(12) }] });
    const serial = device.emulator.serial;
    const listed = {
      nodeId: 905,
      name: '905.pcm',
      size: pcm(12).length,
      isDirectory: false,
      flags: 0,
    };
    await saveDeviceCache({
      serial,
      soundsFolderId: 1000,
      files: [{ ...listed, slot: 905, metadata: { crc: crc32(pcm(12)) }, cachedAt: 0 }],
      lastUpdated: 0,
    });
    const id = await libraryProject([['b', 3, 12]], [sampleFor(12)]);
    const { sleeps, sleep } = recorder();
    const { result } = await push(device, id, { sleep, deviceSerial: serial });
    expect(device.soundUploads).toEqual([]);
    expect(sleeps).toEqual([]);
    expect(result).toMatchObject({ reused: 1, uploaded: 0 });
    expect(device.emulator.fs.sound(12)).toBeUndefined();
    expect(await devicePads(device, 1)).toEqual(['b3:905']);
  });

  it('moves a sample for a read-only EP-1320 slot to the first user slot and rewrites its pads', async () => {
    const device = await emulatedProjectDevice({ model: 'EP-1320' });
    const id = await libraryProject(
      [
        ['a', 1, 40],
        ['b', 5, 40],
        ['c', 2, 221 + 50],
      ],
      [sampleFor(40), sampleFor(271)],
    );
    const { sleep } = recorder();
    const { result } = await push(device, id, { sleep, targetModel: 'EP-1320' });
    expect(device.soundUploads).toEqual([221, 271]);
    expect([...result.moves]).toEqual([[40, 221]]);
    expect(device.emulator.fs.sound(221)!.data).toEqual(pcm(40));
    expect(await devicePads(device, 1)).toEqual(['a1:221', 'b5:221', 'c2:271']);
  });

  it('retries a slot the device itself refuses in a user slot when the model is not known', async () => {
    const device = await emulatedProjectDevice({ model: 'EP-1320' });
    const id = await libraryProject([['a', 1, 40]], [sampleFor(40)]);
    const { result } = await push(device, id, { sleep: recorder().sleep });
    expect(device.soundUploads).toEqual([40, 900]);
    expect(device.emulator.fs.sound(40)).toBeUndefined();
    expect([...result.moves]).toEqual([[40, 900]]);
    expect(await devicePads(device, 1)).toEqual(['a1:900']);
  });

  it('sends two refused samples to two different free user slots', async () => {
    const device = await emulatedProjectDevice();
    let opened = 0;
    device.emulator.addFault({
      when: (r) => r.command === 5 && r.sub === 2 && r.phase === 0 && [1, 3].includes(++opened),
      action: { kind: 'refuse', status: 1, text: 'invalid area' },
      times: Infinity,
    });
    const id = await libraryProject(
      [
        ['a', 1, 10],
        ['a', 2, 11],
      ],
      [sampleFor(10), sampleFor(11)],
    );
    const { result } = await push(device, id, { sleep: recorder().sleep });
    expect(device.soundUploads).toEqual([10, 900, 11, 901]);
    // Two nameless same-size uploads are proved by the device's own digests.
    expect(result.warnings).toEqual([]);
    expect([...result.moves]).toEqual([
      [10, 900],
      [11, 901],
    ]);
    expect(device.emulator.fs.sound(900)!.data).toEqual(pcm(10));
    expect(device.emulator.fs.sound(901)!.data).toEqual(pcm(11));
    expect(await devicePads(device, 1)).toEqual(['a1:900', 'a2:901']);
  });

  it('fails a push needing a new slot on a full device and leaves the project slot alone', async () => {
    const full = Array.from({ length: 100 }, (_, i) => ({ slot: 900 + i }));
    const device = await emulatedProjectDevice({ sounds: full });
    const before = device.emulator.fs.projectFolder(1)!.data;
    device.emulator.addFault({
      when: { command: 5, sub: 2, phase: 0 },
      action: { kind: 'refuse', status: 1, text: 'invalid area' },
    });
    const id = await libraryProject([['a', 1, 10]], [sampleFor(10)]);
    await expect(push(device, id, { sleep: recorder().sleep })).rejects.toThrow(
      'No free user sample slots left on the device',
    );
    expect(device.emulator.fs.projectFolder(1)!.data).toBe(before);
  });

  it('keeps a different sound in a referenced slot and places the sample in a free slot instead', async () => {
    const device = await emulatedProjectDevice({
      sounds: [{ slot: 12, pcm: pcm(999), metadata: { name: 'theirs' } }],
    });
    const id = await libraryProject([['a', 1, 12]], [sampleFor(12)]);
    const { result } = await push(device, id, { sleep: recorder().sleep });
    expect(device.soundUploads).toEqual([900]);
    expect(device.emulator.fs.sound(12)!.data).toEqual(pcm(999));
    expect(device.emulator.fs.sound(12)!.metadata.name).toBe('theirs');
    expect([...result.moves]).toEqual([[12, 900]]);
    expect(await devicePads(device, 1)).toEqual(['a1:900']);
  });

  it('pauses after each upload and longer after every 20th sample of the list', async () => {
    const refs: PadRef[] = [];
    const samples: LibrarySample[] = [];
    for (let i = 0; i < 21; i++) {
      refs.push([GROUP_LETTERS[Math.floor(i / 12)], (i % 12) + 1, 100 + i]);
      samples.push(sampleFor(100 + i));
    }
    // The fifth sample is already on the device: no upload, so no pause after it.
    const device = await emulatedProjectDevice({ sounds: [{ slot: 104, pcm: pcm(104) }] });
    const id = await libraryProject(refs, samples);
    const { sleeps, sleep } = recorder();
    const { result } = await push(device, id, { sleep });
    expect(device.soundUploads).toHaveLength(20);
    expect(result.warnings).toEqual([]);
    // 500 ms after each of the 20 uploads, and 2 s more after list position 20.
    expect(sleeps).toEqual([...Array(19).fill(500), 2000, 500]);
  });

  it('describes the upload by the WAV actually sent, not by a stale stored record', async () => {
    const device = await emulatedProjectDevice();
    const stereo = buildPcm16Wav(pcm(5, 600), 44100, 2);
    const id = await libraryProject(
      [['a', 1, 20]],
      [
        sampleFor(20, 20, {
          wavData: stereo,
          metadata: { channels: 1, samplerate: 46875, name: 'pad tone', crc: 1 },
        }),
      ],
    );
    await push(device, id, { sleep: recorder().sleep });
    const stored = device.emulator.fs.sound(20)!.metadata;
    expect(stored).toMatchObject({
      channels: 2,
      samplerate: 44100,
      format: 's16',
      name: 'pad tone',
    });
  });

  it('reports skipped and vanished samples as warnings naming their pads', async () => {
    const device = await emulatedProjectDevice();
    // The device acknowledges sound 30 but has lost it by the time the listing is read back.
    let soundListings = 0;
    const forgetful = {
      ...device.connection,
      listFiles: async (node: number) => {
        const entries = await device.connection.listFiles(node);
        if (node !== 1000 || ++soundListings === 1) return entries;
        return entries.filter((e) => e.name !== '030.pcm');
      },
    };
    const id = await libraryProject(
      [
        ['a', 1, 30],
        ['c', 3, 30],
        ['b', 2, 31],
      ],
      [sampleFor(30), { soundId: 31, wavData: new Uint8Array([1, 2, 3]) }],
    );
    const result = await pushProjectToDevice(id, '1', forgetful, () => undefined, {
      sleep: recorder().sleep,
    });
    expect(result.warnings).toEqual([
      {
        kind: 'skipped',
        soundId: 31,
        pads: ['B2'],
        message: 'sound 31 was not sent (its WAV could not be read)',
      },
      {
        kind: 'missing',
        soundId: 30,
        pads: ['A1', 'C3'],
        message: 'sound 30 did not persist on the device',
      },
    ]);
    expect(pushWarningNotice(result)).toEqual({
      title: 'Project Pushed With Warnings',
      message:
        'Pads B2, A1, C3 may be silent: sound 31 was not sent (its WAV could not be read); sound 30 did not persist on the device. Check the sounds on the device and push again if needed.',
    });
    expect(pushWarningNotice({ ...result, warnings: [] })).toBeNull();
  });

  it('warns about uploads the device cannot confirm when same-size sounds trade places', async () => {
    const device = await emulatedProjectDevice();
    const fs = device.emulator.fs;
    // After the second upload the device holds the two sounds in each other's slot.
    const mixing = {
      ...device.connection,
      async writeSound(upload: Parameters<typeof device.connection.writeSound>[0]) {
        const written = await device.connection.writeSound(upload);
        if (written.status === 'written' && written.nodeId === 21) {
          const a = fs.sound(20)!;
          const b = fs.sound(21)!;
          fs.putSound(20, b.data!, b.metadata);
          fs.putSound(21, a.data!, a.metadata);
        }
        return written;
      },
    };
    const id = await libraryProject(
      [
        ['a', 1, 20],
        ['a', 2, 21],
      ],
      [sampleFor(20), sampleFor(21)],
    );
    const result = await pushProjectToDevice(id, '1', mixing, () => undefined, {
      sleep: recorder().sleep,
    });
    expect(result.warnings.map((w) => [w.kind, w.soundId, w.pads])).toEqual([
      ['unverified', 20, ['A1']],
      ['unverified', 21, ['A2']],
    ]);
  });

  it('stops before any write when it cannot read the sound list or the user declines', async () => {
    const device = await emulatedProjectDevice();
    const before = device.emulator.fs.projectFolder(1)!.data;
    const id = await libraryProject([['a', 1, 10]], [sampleFor(10)]);
    const failing = {
      ...device.connection,
      listFiles: (node: number) =>
        node === 1000 ? Promise.reject(new Error('timeout')) : device.connection.listFiles(node),
    };
    await expect(pushProjectToDevice(id, '1', failing, () => undefined)).rejects.toThrow(
      'Could not read the device sound list. Nothing was uploaded — reconnect and try again.',
    );
    const asked: string[] = [];
    await expect(
      push(device, id, { confirmOverwrite: async (name) => (asked.push(name), false) }),
    ).rejects.toThrow('Upload cancelled by user');
    expect(asked).toEqual(['Project 01']);
    expect(device.soundUploads).toEqual([]);
    expect(device.emulator.fs.projectFolder(1)!.data).toBe(before);
    await expect(
      pushProjectToDevice('nope', '1', device.connection, () => undefined),
    ).rejects.toThrow('Project nope not found in library');
  });

  it('writes nothing for a stored project whose archive is cut short', async () => {
    const device = await emulatedProjectDevice();
    const before = device.emulator.fs.projectFolder(1)!.data;
    const whole = projectArchive([['a', 1, 10]]);
    const record = await addProject({
      name: 'Cut',
      bpm: 120,
      groups: [],
      tags: [],
      tarData: whole.subarray(0, whole.length - 1024),
      samples: [sampleFor(10)],
    });
    await expect(push(device, record.id)).rejects.toThrow(
      /^The project archive of Cut is damaged and cut short: .* Nothing was written to the device\.$/,
    );
    expect(device.soundUploads).toEqual([]);
    expect(device.emulator.fs.projectFolder(1)!.data).toBe(before);
  });

  it.each([
    [
      'archive',
      /^The library's copy of Song does not match the checksum it was checked against when it came in\. Nothing was written to the device\. Import it again from a good copy\.$/,
    ],
    [
      'sound',
      /^The library's copy of the sound for slot 12 of Song does not match the checksum it was checked against when it came in\. Nothing was written to the device\. Import it again from a good copy\.$/,
    ],
  ] as const)(
    'writes nothing from a library copy whose %s no longer matches the checksum it was checked against',
    async (damaged, text) => {
      const device = await emulatedProjectDevice();
      const before = device.emulator.fs.projectFolder(1)!.data;
      const { id } = await damagedLibraryCopy(
        'Song',
        [
          ['a', 1, 12],
          ['a', 2, 13],
        ],
        [12, 13],
        damaged,
      );
      await expect(push(device, id)).rejects.toThrow(text);
      expect(device.soundUploads).toEqual([]);
      expect(device.emulator.fs.projectFolder(1)!.data).toBe(before);
      expect(device.emulator.fs.sound(12)).toBeUndefined();
    },
  );

  it('says what stays on the device when the project write is refused after its sounds', async () => {
    const device = await emulatedProjectDevice();
    const before = device.emulator.fs.projectFolder(1)!.data;
    const id = await libraryProject(
      [
        ['a', 1, 12],
        ['a', 2, 13],
      ],
      [sampleFor(12), sampleFor(13)],
    );
    // the project's upload start (a project folder, not a sound slot) is refused
    device.emulator.addFault({
      when: (r) => r.sub === 2 && r.phase === 0 && (r.fileId ?? 0) > 999,
      action: { kind: 'refuse', status: 1, text: 'storage full' },
    });
    await expect(push(device, id, { sleep: async () => undefined })).rejects.toThrow(
      /^P01 was not written: .*storage full\. The 2 sounds it wrote before stay on the device \(slots 12, 13\)\. P01 keeps what it held\. Fix the cause and push again: the sounds already there are used\.$/,
    );
    expect(device.emulator.fs.sound(12)).toBeDefined();
    expect(device.emulator.fs.projectFolder(1)!.data).toBe(before);
  });

  it('says the project slot is not known when the cable goes once its archive reached the device', async () => {
    const device = await emulatedProjectDevice();
    const id = await libraryProject([['a', 1, 12]], [sampleFor(12)]);
    // the archive's upload ends, and the cable goes at the session start that follows it
    let project = false;
    device.emulator.addFault({
      when: (r) => {
        if (r.sub === 2 && r.phase === 0) project = (r.fileId ?? 0) > 999;
        return project && r.sub === 1;
      },
      action: { kind: 'disconnect' },
    });
    const error = await push(device, id, { sleep: async () => undefined }).then(
      () => null,
      (e: unknown) => e as Error,
    );
    expect(await devicePads(device, 1)).toEqual(['a1:12']);
    expect(error?.message).toMatch(
      /^Whether P01 holds the pushed project is not known: the device stopped answering while its archive was written \(.+\)\. The sound it wrote before stays on the device \(slot 12\)\. Once the device is back, look at P01 and push again\.$/,
    );
  });

  it('says where a sound went when its slot was recorded into on the device during the push', async () => {
    const device = await emulatedProjectDevice({ model: 'EP-40' });
    const id = await libraryProject([['b', 3, 12]], [sampleFor(12)]);
    // the musician records into slot 12 once the push has looked at it
    const write = device.connection.writeSound;
    device.connection.writeSound = (upload) => {
      if (upload.slot === 12)
        device.emulator.fs.putSound(12, new Uint8Array(64).fill(9), { name: 'Live take' });
      return write(upload);
    };
    const { result } = await push(device, id, { sleep: async () => undefined });
    const moved = result.moves.get(12)!;
    expect(moved).toBeGreaterThan(12);
    expect(device.emulator.fs.sound(12)!.metadata.name).toBe('Live take');
    expect(await devicePads(device, 1)).toContain(`b3:${moved}`);
    expect(pushWarningNotice(result)?.message).toBe(
      `Sound 12 went to slot ${moved}: slot 12 holds a sound recorded on the device during the push, which was kept (a copy is in the recycle bin); pad B3 plays it there. Check the sounds on the device and push again if needed.`,
    );
  });

  it('writes the project into a slot folder the device does not have yet', async () => {
    const device = await emulatedProjectDevice();
    device.emulator.fs.remove(device.emulator.fs.projectFolder(4)!.id);
    const id = await libraryProject([['d', 12, 7]], []);
    await pushProjectToDevice(id, 'p4', device.connection, () => undefined);
    const folder = device.emulator.fs.children(PROJECTS_ID).find((n) => n.name === '04');
    expect(folder).toBeDefined();
    expect(await devicePads(device, 4)).toEqual(['d12:7']);
  });
});

describe('the sounds a project needs, against what the device holds now', () => {
  const someoneElse = { slot: 150, pcm: pcm(777), metadata: { name: 'someone else' } };

  it('asks before writing when the library lacks a sound, and writes nothing when declined', async () => {
    const device = await emulatedProjectDevice({ sounds: [someoneElse] });
    const before = device.emulator.fs.projectFolder(1)!.data;
    const id = await libraryProject(
      [
        ['a', 1, 150],
        ['b', 2, 150],
        ['a', 3, 12],
      ],
      [sampleFor(12)],
    );
    const asked: ProjectSoundCheck[] = [];
    await expect(
      push(device, id, {
        sleep: recorder().sleep,
        confirmSounds: async (check) => (asked.push(check), false),
      }),
    ).rejects.toThrow('Push cancelled: nothing was written to the device.');
    expect(asked.map((c) => soundCheckQuestion([{ project: null, check: c }], 'push'))).toEqual([
      {
        title: 'Check the Sounds Before Pushing',
        lines: [
          'This library project lacks the sound for slot 150. Pads A1 and B2 will play "someone else", which the device holds there.',
        ],
        confirm: 'Push Anyway',
        cancel: "Don't Push",
      },
    ]);
    expect(device.soundUploads).toEqual([]);
    expect(device.emulator.fs.projectFolder(1)!.data).toBe(before);
  });

  it.each([
    {
      what: 'a slot holding another sound',
      sounds: [someoneElse],
      said: 'This library project lacks the sound for slot 150. Pads A1 and B2 play "someone else", which the device holds there.',
    },
    {
      what: 'an empty slot',
      sounds: [],
      said: 'This library project lacks the sound for slot 150. Pads A1 and B2 are silent: the device holds nothing there.',
    },
  ])('pushed anyway over $what, it says what the pads play', async ({ sounds, said }) => {
    const device = await emulatedProjectDevice({ sounds });
    const id = await libraryProject(
      [
        ['a', 1, 150],
        ['b', 2, 150],
      ],
      [],
    );
    const { result } = await push(device, id, {
      sleep: recorder().sleep,
      confirmSounds: async () => true,
    });
    expect(result.warnings).toEqual([
      { kind: 'lacking', soundId: 150, pads: ['A1', 'B2'], message: said },
    ]);
    expect(pushWarningNotice(result)).toEqual({
      title: 'Project Pushed With Warnings',
      message: `${said} Check the sounds on the device and push again if needed.`,
    });
    expect(await devicePads(device, 1)).toEqual(['a1:150', 'b2:150']);
  });

  it('tells a slot by the sound it holds, not by its number', async () => {
    // slot 12 holds the library's sound under another name: nothing to ask, nothing sent;
    // slot 13 holds a sound of the library's name but other content: it is asked about and kept
    const device = await emulatedProjectDevice({
      sounds: [
        { slot: 12, pcm: pcm(12), metadata: { name: 'renamed on the device' } },
        { slot: 13, pcm: pcm(555), metadata: { name: 's13' } },
      ],
    });
    const id = await libraryProject(
      [
        ['a', 1, 12],
        ['a', 2, 13],
      ],
      [sampleFor(12), sampleFor(13)],
    );
    const asked: ProjectSoundCheck[] = [];
    const { result } = await push(device, id, {
      sleep: recorder().sleep,
      confirmSounds: async (check) => (asked.push(check), true),
    });
    expect(asked.flatMap((c) => c.changed.map(changedSentence))).toEqual([
      'Slot 13 holds "s13", not the project\'s "s13": "s13" stays, and the project\'s sound goes to a free slot, with pad A2 following it.',
    ]);
    expect(asked[0].changed[0].holds).toMatchObject({ slot: 13, crc: crc32(pcm(555)) });
    expect(device.soundUploads).toEqual([900]);
    expect(device.emulator.fs.sound(13)!.data).toEqual(pcm(555));
    expect(result).toMatchObject({ skipped: 1, uploaded: 1, warnings: [] });
    expect(await devicePads(device, 1)).toEqual(['a1:12', 'a2:900']);
  });

  it('never sends a sample to a free slot where pads expect a sound the library lacks', async () => {
    const device = await emulatedProjectDevice({
      sounds: [{ slot: 12, pcm: pcm(999), metadata: { name: 'theirs' } }],
    });
    const id = await libraryProject(
      [
        ['a', 1, 12],
        ['a', 2, 900],
      ],
      [sampleFor(12)],
    );
    const { result } = await push(device, id, { sleep: recorder().sleep });
    expect(device.soundUploads).toEqual([901]);
    expect(await devicePads(device, 1)).toEqual(['a1:901', 'a2:900']);
    expect(result.warnings.map((w) => [w.kind, w.soundId])).toEqual([['lacking', 900]]);
  });

  it('asks nothing about an EP-1320 factory sound the library holds no copy of', async () => {
    const device = await emulatedProjectDevice({ model: 'EP-1320' });
    const id = await libraryProject([['a', 1, 40]], []);
    const asked: ProjectSoundCheck[] = [];
    const { result } = await push(device, id, {
      targetModel: 'EP-1320',
      confirmSounds: async (check) => (asked.push(check), true),
    });
    expect(asked).toEqual([]);
    expect(result.warnings).toEqual([]);
  });
});
