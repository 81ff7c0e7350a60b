import { beforeEach, describe, expect, it } from 'vitest';
import { convertS24ToS16, extractWavPcm } from '../../../audio';
import { emulatedProjectDevice } from '../../../project-codec/testing/deviceHarness';
import type { SamplePack } from '../../../library';
import { freshLibraryDatabase, makeWav } from '../../../library/testing/packHarness';
import { getRecycleBinItems } from '../../../device';
import { writesOf } from '../../../testing/device-emulator';
import {
  parseStartSlot,
  pushOutcome,
  pushPackToDevice,
  pushSummaryText,
  slotsText,
  type PushResult,
} from './pushPack';

function floatWav(): Uint8Array {
  const wav = makeWav(16, 44100, 32, 1);
  new DataView(wav.buffer).setUint16(20, 3, true); // IEEE float
  return wav;
}

function pack(samples: { name: string; audio: Uint8Array }[]): SamplePack {
  return {
    id: 'p1',
    name: 'Kit',
    createdAt: 0,
    modifiedAt: 0,
    samples: samples.map((s, i) => ({
      id: `s${i}`,
      name: s.name,
      audioData: s.audio,
      sampleRate: 44100,
      bitDepth: 16,
      channels: 1,
    })),
  };
}

describe('parseStartSlot', () => {
  it.each([
    ['1', 1],
    ['999', 999],
    ['0997', 997],
    ['0', null],
    ['1000', null],
    ['', null],
    ['12a', null],
  ])('"%s" -> %s', (text, slot) => expect(parseStartSlot(text)).toBe(slot));
});

const none: PushResult = {
  uploaded: 0,
  skipped: 0,
  romSkipped: 0,
  userSlotStart: null,
  slotCeiling: 999,
  mended: [],
  firstSlot: null,
  lastSlot: null,
  skips: [],
  freeSlots: [],
};

describe('pushSummaryText', () => {
  it.each<[PushResult, string]>([
    [
      { ...none, uploaded: 3, skipped: 2, firstSlot: 997, lastSlot: 999 },
      'Pushed 3 samples to slots 997–999 (2 skipped).',
    ],
    [{ ...none, uploaded: 0, skipped: 5 }, 'Pushed 0 samples (5 skipped).'],
    [{ ...none, uploaded: 1, firstSlot: 4, lastSlot: 4 }, 'Pushed 1 sample to slot 4.'],
    [
      { ...none, uploaded: 1, skipped: 1, firstSlot: 13, lastSlot: 13 },
      'Pushed 1 sample to slot 13 (1 skipped).',
    ],
  ])('%o', (result, text) => expect(pushSummaryText(result)).toBe(text));
});

describe('pushPackToDevice against the emulated device', () => {
  beforeEach(freshLibraryDatabase);

  it('writes 16-bit data from the start slot, skipping occupied slots and unusable WAVs', async () => {
    const device = await emulatedProjectDevice({
      model: 'EP-133',
      sounds: [{ slot: 11, metadata: { name: 'theirs' } }],
    });
    const deep = makeWav(30, 48000, 24, 2, 3);
    const progress: string[] = [];
    const fileNames: string[] = [];
    const target = {
      listFiles: device.connection.listFiles,
      writeSound: (upload: Parameters<typeof device.connection.writeSound>[0]) => {
        fileNames.push(upload.name);
        return device.connection.writeSound(upload);
      },
    };
    const result = await pushPackToDevice(
      pack([
        { name: '01 Kick', audio: makeWav(20, 44100, 16, 1, 5) },
        { name: 'Taken', audio: makeWav(20) },
        { name: 'Deep', audio: deep },
        { name: 'Float', audio: floatWav() },
      ]),
      { startSlot: 10, overwrite: false, deviceModel: 'EP-133' },
      target,
      (current, total) => progress.push(`${current}/${total}`),
    );
    expect(result).toEqual({
      ...none,
      uploaded: 2,
      skipped: 2,
      firstSlot: 10,
      lastSlot: 12,
      skips: [
        { index: 1, name: 'Taken', slot: 11, reason: 'occupied' },
        { index: 3, name: 'Float', slot: 13, reason: 'not-pcm' },
      ],
      freeSlots: [1],
    });
    expect(progress).toEqual(['0/4', '1/4', '2/4', '3/4', '4/4']);
    const fs = device.emulator.fs;
    expect(fileNames).toEqual(['Kick', 'Deep']);
    expect(fs.sound(10)!.metadata).toMatchObject({ name: '01 Kick', format: 's16', channels: 1 });
    expect(fs.sound(11)!.metadata.name).toBe('theirs');
    expect(fs.sound(12)!.metadata).toMatchObject({
      name: 'Deep',
      format: 's16',
      channels: 2,
      samplerate: 48000,
    });
    expect(fs.sound(12)!.data).toEqual(convertS24ToS16(extractWavPcm(deep)!));
    expect(fs.sound(13)).toBeUndefined();
  });

  it('on an EP-1320 from slot 219 with overwrite on, passes over the factory slots and says so', async () => {
    const device = await emulatedProjectDevice({ model: 'EP-1320', sounds: [] });
    const samples = ['A', 'B', 'C', 'D'].map((name) => ({ name, audio: makeWav(20) }));
    const result = await pushPackToDevice(
      pack(samples),
      { startSlot: 219, overwrite: true, deviceModel: 'EP-1320' },
      device.connection,
      () => undefined,
    );
    expect(result).toEqual({
      uploaded: 2,
      skipped: 2,
      romSkipped: 2,
      userSlotStart: 221,
      slotCeiling: 999,
      mended: [],
      firstSlot: 221,
      lastSlot: 222,
      skips: [
        { index: 0, name: 'A', slot: 219, reason: 'rom' },
        { index: 1, name: 'B', slot: 220, reason: 'rom' },
      ],
      freeSlots: [],
    });
    expect(device.emulator.fs.sound(221)!.metadata.name).toBe('C');
    expect(device.emulator.fs.sound(222)!.metadata.name).toBe('D');
    expect(pushSummaryText(result)).toBe(
      'Pushed 2 samples to slots 221–222 (2 skipped).  2 slots hold factory ROM sounds on this device and cannot be written, so their samples were not pushed.  Start at slot 221 or later to use the user slots.',
    );
  });

  it('a push refused part-way names the slots written, the ones not pushed and where to resume', async () => {
    const device = await emulatedProjectDevice({ model: 'EP-133', sounds: [] });
    device.emulator.addFault({
      when: { command: 5, sub: 2, phase: 0 },
      action: { kind: 'refuse', status: 1, text: 'not enough space' },
      after: 2,
    });
    const samples = ['A', 'B', 'C', 'D'].map((name) => ({ name, audio: makeWav(20) }));
    await expect(
      pushPackToDevice(
        pack(samples),
        { startSlot: 200, overwrite: false, deviceModel: 'EP-133' },
        device.connection,
        () => undefined,
      ),
    ).rejects.toThrow(
      'Slot 202 could not be written: Device rejected upload (status 1): not enough space' +
        '  2 samples were written to slots 200–201 before it and stay on the device.' +
        '  Not pushed: the samples for slots 202–203.' +
        '  Fix the cause, then push again from slot 202.',
    );
    expect(device.emulator.fs.sound(201)!.metadata.name).toBe('B');
    expect(device.emulator.fs.sound(202)).toBeUndefined();
  });

  it('names the slot whose write the cable cut as not known, never as not written', async () => {
    const device = await emulatedProjectDevice({ model: 'EP-40', sounds: [] });
    // the device keeps the upload, then the cable goes before its settings are written
    device.emulator.addFault({
      when: { command: 5, sub: 7, phase: 1, fileId: 941 },
      action: { kind: 'disconnect' },
    });
    const samples = ['A', 'B'].map((name) => ({ name, audio: makeWav(20) }));
    const error = await pushPackToDevice(
      pack(samples),
      { startSlot: 941, overwrite: false, deviceModel: 'EP-40' },
      device.connection,
      () => undefined,
    ).then(
      () => null,
      (e: unknown) => e as Error,
    );
    expect(device.emulator.fs.sound(941)).toBeDefined();
    expect(error?.message).toMatch(
      /^Whether slot 941 holds its sample is not known: the device stopped answering during its write \(.+\)\. {2}Nothing else was written to the device\. {2}Not pushed: the samples for slot 942\. {2}Once the device is back, look at slot 941, then push again from slot 941\.$/,
    );
  });

  it('writes into a slot emptied on the device since the push listed it', async () => {
    const device = await emulatedProjectDevice({
      model: 'EP-40',
      sounds: [{ slot: 941, metadata: { name: 'theirs' } }],
    });
    // deleted on the device itself once the push has read the list
    const write = device.connection.writeSound;
    device.connection.writeSound = (upload) => {
      if (upload.slot === 941 && upload.seen) device.emulator.fs.remove(941);
      return write(upload);
    };
    const result = await pushPackToDevice(
      pack([{ name: 'Mine', audio: makeWav(20) }]),
      { startSlot: 941, overwrite: true, deviceModel: 'EP-40' },
      device.connection,
      () => undefined,
    );
    expect(result).toMatchObject({ uploaded: 1, skipped: 0, skips: [] });
    expect(device.emulator.fs.sound(941)!.metadata.name).toBe('Mine');
    expect(pushOutcome(result)).toMatchObject({ color: 'green', title: 'Pack pushed' });
    expect(await getRecycleBinItems(device.emulator.serial)).toEqual([]);
  });

  it('overwrites occupied slots only when asked', async () => {
    const device = await emulatedProjectDevice({
      model: 'EP-133',
      sounds: [{ slot: 5, metadata: { name: 'theirs' } }],
    });
    const result = await pushPackToDevice(
      pack([{ name: 'Mine', audio: makeWav(20) }]),
      { startSlot: 5, overwrite: true, deviceModel: 'EP-133' },
      device.connection,
      () => undefined,
    );
    expect(result.uploaded).toBe(1);
    expect(device.emulator.fs.sound(5)!.metadata.name).toBe('Mine');
  });

  it('fails without a sounds folder, before uploading anything', async () => {
    const uploads: number[] = [];
    await expect(
      pushPackToDevice(
        pack([{ name: 'A', audio: makeWav(20) }]),
        { startSlot: 1, overwrite: false, deviceModel: 'EP-133' },
        {
          listFiles: async () => [
            { nodeId: 2000, flags: 2, size: 0, name: 'projects', isDirectory: true },
          ],
          writeSound: async (upload) => {
            uploads.push(upload.slot);
            return { status: 'deleted', slot: upload.slot, kept: false };
          },
        },
        () => undefined,
      ),
    ).rejects.toThrow('Could not find sounds folder on device');
    expect(uploads).toEqual([]);
  });
});

describe('a push checked against what the connected model takes', () => {
  beforeEach(freshLibraryDatabase);

  /** A mono 16-bit WAV of `seconds` at 8 kHz. */
  const lasting = (seconds: number) => makeWav(seconds * 8000, 8000, 16, 1, 2);

  it.each([
    ['EP-133', 41, 'an EP-133 takes (at most 40 s)'],
    ['EP-1320', 21, 'an EP-1320 takes (at most 20 s)'],
    ['EP-40', 41, 'an EP-40 takes (at most 40 s)'],
  ] as const)(
    'on an %s refuses a %i s sample before writing anything',
    async (model, seconds, takes) => {
      const device = await emulatedProjectDevice({ model, sounds: [] });
      const result = pushPackToDevice(
        pack([
          { name: 'Short', audio: lasting(1) },
          { name: 'Long', audio: lasting(seconds) },
        ]),
        { startSlot: 300, overwrite: false, deviceModel: model },
        { listFiles: device.connection.listFiles, writeSound: device.connection.writeSound },
        () => undefined,
      );
      await expect(result).rejects.toThrow(
        `Nothing was written to the device: the sample "Long": ${seconds}.0 s is longer than ${takes}.`,
      );
      expect(writesOf(device.emulator.requests)).toEqual([]);
      expect(device.emulator.fs.sound(300)).toBeUndefined();
    },
  );

  it('takes a sample just within the limit, and cuts a long name to the device length', async () => {
    const device = await emulatedProjectDevice({ model: 'EP-1320', sounds: [] });
    const result = await pushPackToDevice(
      pack([{ name: 'A name far longer than sixteen', audio: lasting(20) }]),
      { startSlot: 300, overwrite: false, deviceModel: 'EP-1320' },
      { listFiles: device.connection.listFiles, writeSound: device.connection.writeSound },
      () => undefined,
    );
    expect(result.uploaded).toBe(1);
    expect(device.emulator.fs.sound(300)!.metadata.name).toBe('A name far longe');
    expect(pushSummaryText(result)).toBe(
      'Pushed 1 sample to slot 300.  Mended on the way: the sample "A name far longer than sixteen": name cut to 16 characters ("A name far longe").',
    );
  });
});

describe('a push that writes fewer samples than the pack holds', () => {
  beforeEach(freshLibraryDatabase);

  it('is not a success: it says which slots were skipped and why, and offers the free ones', async () => {
    // slots 1-12 full, overwrite off: the default push from slot 1 writes nothing
    const device = await emulatedProjectDevice({
      model: 'EP-133',
      sounds: Array.from({ length: 12 }, (_, i) => ({ slot: i + 1, metadata: { name: `S${i}` } })),
    });
    const three = pack(['A', 'B', 'C'].map((name) => ({ name, audio: makeWav(20) })));
    const result = await pushPackToDevice(
      three,
      { startSlot: 1, overwrite: false, deviceModel: 'EP-133' },
      device.connection,
      () => undefined,
    );
    expect(result.uploaded).toBe(0);
    const outcome = pushOutcome(result);
    expect(outcome).toEqual({
      color: 'red',
      title: 'Nothing pushed',
      message:
        'Pushed 0 samples (3 skipped).  Slots 1–3 hold other sounds and "Overwrite occupied slots" is off, so their samples were not written.',
      offer: {
        targets: [
          { index: 0, slot: 13 },
          { index: 1, slot: 14 },
          { index: 2, slot: 15 },
        ],
        text: 'Slots 13–15 are free: push the 3 samples left out there.',
        label: 'Push to slots 13–15',
      },
    });
    // taking the offer writes them there, and that push is the success it says
    const again = await pushPackToDevice(
      three,
      { startSlot: 1, overwrite: false, deviceModel: 'EP-133', targets: outcome.offer!.targets },
      device.connection,
      () => undefined,
    );
    expect(pushOutcome(again)).toMatchObject({
      color: 'green',
      title: 'Pack pushed',
      message: 'Pushed 3 samples to slots 13–15.',
    });
    expect([13, 14, 15].map((slot) => device.emulator.fs.sound(slot)?.metadata.name)).toEqual([
      'A',
      'B',
      'C',
    ]);
    expect(device.emulator.fs.sound(1)!.metadata.name).toBe('S0');
  });

  it('keeps a take recorded into a free slot during the push, names it, and offers another slot', async () => {
    const device = await emulatedProjectDevice({ model: 'EP-40', sounds: [] });
    // the musician records into slot 21 while the push is under way
    const write = device.connection.writeSound;
    device.connection.writeSound = (upload) => {
      if (upload.slot === 21)
        device.emulator.fs.putSound(21, new Uint8Array(64).fill(3), { name: 'Live take' });
      return write(upload);
    };
    const result = await pushPackToDevice(
      pack(['A', 'B', 'C'].map((name) => ({ name, audio: makeWav(20) }))),
      { startSlot: 20, overwrite: false, deviceModel: 'EP-40' },
      device.connection,
      () => undefined,
    );
    expect(result).toMatchObject({
      uploaded: 2,
      skips: [{ index: 1, slot: 21, reason: 'changed' }],
      freeSlots: [1],
    });
    expect(device.emulator.fs.sound(21)!.metadata.name).toBe('Live take');
    expect((await getRecycleBinItems(device.emulator.serial)).map((i) => i.name)).toEqual([
      'Live take',
    ]);
    expect(pushOutcome(result)).toMatchObject({
      color: 'yellow',
      title: 'Pack partly pushed',
      message:
        'Pushed 2 samples to slots 20–22 (1 skipped).  Slot 21 was filled on the device during the push; the sound there was kept (a copy is in the recycle bin).',
      offer: { label: 'Push to slot 1' },
    });
  });

  it.each([
    [[4], 'slot 4'],
    [[1, 2, 3], 'slots 1–3'],
    [[7, 1, 2, 9, 10], 'slots 1–2, 7 and 9–10'],
  ])('names %j as %s', (slots, text) => expect(slotsText(slots)).toBe(text));
});
