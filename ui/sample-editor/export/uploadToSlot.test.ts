import { beforeEach, describe, expect, it } from 'vitest';
import {
  EPDeviceConnection,
  MidiTransport,
  type MidiAccessLike,
  clearAllDeviceCaches,
  getDeviceCache,
  getSampleData,
} from '../../device';
import {
  crc32 as deviceCrc32,
  DeviceEmulator,
  FakeMidiAccess,
  plugEmulator,
} from '../../testing/device-emulator';
import { crc32 } from '../../core';
import { computeKitPadNotes } from '../state/scales';
import { loadAction, stateWith } from '../state/testFixtures';
import { bufferFromChannels } from '../../audio';
import { generateTngeFromState } from './generateTnge';
import { buildPendingUpload } from './pendingUpload';
import { renderPlain } from './renderSegment';
import {
  type SlotUploadDevice,
  deviceSampleName,
  uploadToSlot,
  wavDataChunk,
} from './uploadToSlot';

/** The real device client talking to the emulator, shaped as the upload needs it. */
async function emulatedDevice(serial: string | null = 'EMU-EP-40-0001') {
  const access = new FakeMidiAccess();
  const emulator = new DeviceEmulator({ model: 'EP-40', serial: serial ?? undefined });
  const handle = plugEmulator(access, emulator);
  const transport = new MidiTransport();
  transport.setAccessResolver(() => access as unknown as MidiAccessLike);
  const client = new EPDeviceConnection(transport);
  await client.connect({
    id: handle.input.id,
    name: handle.input.name,
    manufacturer: 'Teenage Engineering',
    input: handle.input,
    output: handle.output,
  } as unknown as Parameters<EPDeviceConnection['connect']>[0]);
  const lists: number[] = [];
  const device: SlotUploadDevice = {
    serial,
    async listFiles(nodeId) {
      lists.push(nodeId);
      const all = [];
      for (let page = 0; page < 100; page++) {
        const batch = await client.listFiles(nodeId, page);
        if (batch.length === 0) break;
        all.push(...batch);
      }
      return all;
    },
    uploadRawFile: (...args) => client.uploadRawFile(...args),
  };
  return { emulator, device, lists };
}

async function renderedSample(name: string) {
  const tone = Float32Array.from({ length: 4410 }, (_, i) => 0.5 * Math.sin(i / 7));
  const state = stateWith(
    'loop',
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

beforeEach(async () => {
  await clearAllDeviceCaches();
});

describe('writing a sample into a device slot', () => {
  it('stores the PCM and metadata in the slot, with the CRC of the local PCM', async () => {
    const { emulator, device, lists } = await emulatedDevice();
    const sample = await renderedSample('007 Warm pad with a long name');
    const progress: number[] = [];
    const { nodeId } = await uploadToSlot(device, sample, 905, {
      onProgress: (p) => progress.push(p),
    });
    expect(nodeId).toBe(905);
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
    // The sounds folder was found once and remembered; the slot's local copy is fresh.
    expect(lists).toEqual([0]);
    expect((await getDeviceCache(device.serial!))?.soundsFolderId).toBeGreaterThan(0);
    expect((await getSampleData(device.serial!, 905))?.data).toEqual(localPcm);
    await uploadToSlot(device, sample, 906);
    expect(lists).toEqual([0]);
  });

  it('refuses without a device and leaves the device untouched without a data chunk', async () => {
    const none = await emulatedDevice(null);
    const sample = await renderedSample('x');
    await expect(uploadToSlot(none.device, sample, 905)).rejects.toThrow('No device connected');
    const { emulator, device } = await emulatedDevice();
    const broken = { ...sample, wavData: sample.wavData.slice(0, 60) };
    await expect(uploadToSlot(device, broken, 905)).rejects.toThrow(
      'Could not extract PCM data from WAV file',
    );
    expect(emulator.fs.sound(905)).toBeUndefined();
  });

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
