// Sending an edit back into its device slot, against the emulated device through the device
// service: the slot gets the edit when it still holds the sound the editor opened (that sound is
// kept in the recycle bin); a take recorded on the device since is never written over unasked.
import 'fake-indexeddb/auto';
import { afterEach, describe, expect, it } from 'vitest';
import {
  closeRecycleBin,
  deleteSampleCacheDatabase,
  getRecycleBinItems,
  getSampleData,
  slotRecordOf,
} from '../../device';
import { connectedSession } from '../../device/testing/emulatorSession';
import { gatedLink } from '../../device/testing/gatedLink';
import { crc32 as deviceCrc32, writesOf, type EmulatedModel } from '../../testing/device-emulator';
import { crc32 } from '../../core';
import { computeKitPadNotes } from '../state/scales';
import { loadAction, stateWith } from '../state/testFixtures';
import { bufferFromChannels, buildDeviceSampleWav } from '../../audio';
import { generateTngeFromState } from './generateTnge';
import { buildPendingUpload } from './pendingUpload';
import { renderPlain } from './renderSegment';
import {
  type SlotUploadDevice,
  deviceSampleName,
  slotChangedQuestion,
  slotUploadDoneText,
  uploadToSlot,
  wavDataChunk,
} from './uploadToSlot';

let serials = 0;

/** The real device client talking to the emulator, with the operations the editor's job gets. */
async function emulatedDevice(
  serial: string | null = `EMU-${++serials}`,
  model: EmulatedModel = 'EP-40',
) {
  const session = await connectedSession({
    model,
    serial: serial ?? undefined,
    sounds: [{ slot: 900, pcm: new Uint8Array(600).fill(5), metadata: { name: 'Take one' } }],
  });
  const { ops } = gatedLink(session.connection);
  const device: SlotUploadDevice = { serial, model, writeSound: ops.writeSound };
  return { emulator: session.emulator, device };
}

afterEach(async () => {
  await closeRecycleBin();
  await deleteSampleCacheDatabase();
});

async function renderedSample(name: string, mode: 'loop' | 'single' = 'loop') {
  const tone = Float32Array.from({ length: 4410 }, (_, i) => 0.5 * Math.sin(i / 7));
  const state = stateWith(
    mode,
    loadAction('take.wav', {
      root: 60,
      seconds: 0.1,
      audioBuffer: bufferFromChannels([tone], 44100),
    }),
    { type: 'SET_SAMPLE_RATE', payload: 44100 },
    { type: 'SET_BIT_DEPTH', payload: 16 },
    { type: 'SET_CHANNELS', payload: 1 },
    { type: 'SET_PRESET_NAME', payload: name },
  );
  const generated = await generateTngeFromState({
    state,
    kitPadNotes: computeKitPadNotes(60, 'chromatic', 3),
    render: renderPlain,
    random: () => 0.5,
  });
  return buildPendingUpload(generated, null);
}

describe('writing a sample into a device slot', () => {
  it('stores the PCM and metadata in the slot, with the CRC of the local PCM', async () => {
    const { emulator, device } = await emulatedDevice();
    const sample = await renderedSample('007 Warm pad with a long name');
    const progress: number[] = [];
    const result = await uploadToSlot(device, sample, 905, {
      seen: null,
      onProgress: (p) => progress.push(p),
    });
    expect(result).toMatchObject({ status: 'written', nodeId: 905, kept: false });
    const stored = emulator.fs.sound(905)!;
    const localPcm = wavDataChunk(sample.wavData)!;
    expect(stored.data).toEqual(localPcm);
    expect(stored.metadata.crc).toBe(crc32(localPcm));
    expect(deviceCrc32(localPcm)).toBe(crc32(localPcm));
    expect(stored.metadata).toMatchObject({
      name: 'Warm pad with a ',
      channels: 1,
      samplerate: 44100,
      format: 's16',
      'sound.playmode': 'loop',
    });
    expect(progress.at(-1)).toBe(100);
    // the device service keeps the store: the slot's local copy is the edit
    expect((await getSampleData(device.serial!, 905))?.data).toEqual(localPcm);
  });

  it('refuses without a device and leaves the device untouched without a data chunk', async () => {
    const none = await emulatedDevice(null);
    const sample = await renderedSample('x');
    await expect(uploadToSlot(none.device, sample, 905, { seen: null })).rejects.toThrow(
      'No device connected',
    );
    const { emulator, device } = await emulatedDevice();
    const broken = { ...sample, wavData: sample.wavData.slice(0, 60) };
    await expect(uploadToSlot(device, broken, 905, { seen: null })).rejects.toThrow(
      'Could not extract PCM data from WAV file',
    );
    expect(emulator.fs.sound(905)).toBeUndefined();
  });
});

describe.each<EmulatedModel>(['EP-133', 'EP-1320', 'EP-40'])(
  '%s: replacing the sample of the slot the editor opened',
  (model) => {
    /** The editor opens slot 900: what it saw there, as the device described it. */
    const opened = (emulator: Awaited<ReturnType<typeof emulatedDevice>>['emulator']) => {
      const node = emulator.fs.sound(900)!;
      return slotRecordOf(node.metadata, node.data!.length);
    };

    it('replaces it, keeping the sound it replaces in the recycle bin', async () => {
      const { emulator, device } = await emulatedDevice(undefined, model);
      const old = emulator.fs.sound(900)!.data!;
      const sample = await renderedSample('Edit', 'single');
      const result = await uploadToSlot(device, sample, 900, { seen: opened(emulator) });
      expect(result.status).toBe('written');
      expect(emulator.fs.sound(900)!.data).toEqual(wavDataChunk(sample.wavData));
      const bin = await getRecycleBinItems(device.serial!);
      expect(bin.map((i) => [i.slot, crc32(i.data)])).toEqual([[900, crc32(old)]]);
      if (result.status === 'written')
        expect(slotUploadDoneText('Edit', 900, result)).toBe(
          '"Edit" uploaded to slot 900. The sound it replaced is in the recycle bin.',
        );
    });

    it('writes nothing over a take recorded on the device since it was opened, and asks', async () => {
      const { emulator, device } = await emulatedDevice(undefined, model);
      const seen = opened(emulator);
      // the musician records a new take into slot 900 on the device itself
      const take = new Uint8Array(800).map((_, i) => (i * 7) & 0xff);
      emulator.fs.putSound(900, take, { name: 'Take two', channels: 1 });
      const sample = await renderedSample('Edit', 'single');
      const result = await uploadToSlot(device, sample, 900, { seen });
      expect(result).toMatchObject({ status: 'changed', currentName: 'Take two', kept: true });
      expect(emulator.fs.sound(900)!.data).toEqual(take);
      const bin = await getRecycleBinItems(device.serial!);
      expect(bin.map((i) => crc32(i.data))).toEqual([crc32(take)]);
      if (result.status !== 'changed') return;
      expect(slotChangedQuestion(900, result)).toBe(
        'Slot 900 holds another sound since you opened it ("Take two"), so your edit was not sent. A copy of that sound is in the recycle bin. Replace it with your edit, or cancel to keep it on the device.',
      );
      // the user answers "Replace It": the send states the take it now knows of
      const agreed = await uploadToSlot(device, sample, 900, { seen: result.current });
      expect(agreed.status).toBe('written');
      expect(emulator.fs.sound(900)!.data).toEqual(wavDataChunk(sample.wavData));
      // the take is in the bin once, so it is not lost
      expect((await getRecycleBinItems(device.serial!)).map((i) => crc32(i.data))).toEqual([
        crc32(take),
      ]);
    });
  },
);

describe('naming a sample for the device', () => {
  it.each([
    ['001 kick', 'kick'],
    ['12-snare', 'snare'],
    ['ちょっと長い名前のサンプルですよね', 'ちょっと長い名前のサンプルですよ'],
    ['🥁🥁🥁🥁🥁🥁🥁🥁🥁🥁🥁🥁🥁🥁🥁🥁🥁', '🥁🥁🥁🥁🥁🥁🥁🥁🥁🥁🥁🥁🥁🥁🥁🥁'],
  ])('device name of %s is %s', (name, expected) => {
    const result = deviceSampleName(name);
    expect(result).toBe(expected);
    // No half of a surrogate pair is left over.
    expect(/\p{Cs}/u.test(result)).toBe(false);
  });
});

describe('what the connected model takes, checked before the send', () => {
  /** A sample of `seconds` of 16-bit mono at 8 kHz, as the editor hands it over. */
  const plainSample = (name: string, seconds: number) => ({
    wavData: buildDeviceSampleWav(new Uint8Array(seconds * 8000 * 2).fill(2), {
      sampleRate: 8000,
    }),
    sampleName: name,
    channels: 1,
    sampleRate: 8000,
    format: 's16' as const,
  });
  const MODELS: EmulatedModel[] = ['EP-133', 'EP-1320', 'EP-40'];

  it.each(
    MODELS.flatMap((model) => [
      [
        'a loop',
        model,
        () => renderedSample('Loop Take', 'loop'),
        model === 'EP-40'
          ? null
          : `"Loop Take": play mode "loop" is not one an ${model} takes (it takes "oneshot" or "key")`,
      ] as const,
      [
        '21 s',
        model,
        async () => plainSample('Long Take', 21),
        model === 'EP-1320'
          ? `"Long Take": 21.0 s is longer than an EP-1320 takes (at most 20 s)`
          : null,
      ] as const,
    ]),
  )('%s on an %s', async (_what, model, make, refusal) => {
    const { emulator, device } = await emulatedDevice(undefined, model);
    const sample = await make();
    const before = writesOf(emulator.requests).length;
    const sent = uploadToSlot(device, sample, 905, { seen: null });
    if (refusal === null) {
      expect(await sent).toMatchObject({ status: 'written', mended: [] });
      return;
    }
    await expect(sent).rejects.toThrow(`Nothing was written to the device: ${refusal}.`);
    expect(writesOf(emulator.requests).length).toBe(before);
    expect(emulator.fs.sound(905)).toBeUndefined();
  });

  it.each(MODELS)(
    'takes control characters out of the name on an %s and says so',
    async (model) => {
      const { emulator, device } = await emulatedDevice(undefined, model);
      const result = await uploadToSlot(
        { ...device, model },
        plainSample('Bell\u0007Tone', 1),
        905,
        { seen: null },
      );
      expect(emulator.fs.sound(905)?.metadata.name).toBe('BellTone');
      if (result.status !== 'written') throw new Error('not written');
      expect(slotUploadDoneText('BellTone', 905, result)).toBe(
        '"BellTone" uploaded to slot 905. Mended for the device: "Bell\u0007Tone": control characters taken out of the name.',
      );
    },
  );
});
