import { describe, expect, it } from 'vitest';
import { buildDeviceSampleWav } from '../../audio';
import { DevicePutInitError } from '../protocol/deviceErrors';
import { DemoDevice } from './DemoDevice';
import {
  DEFAULT_SOUNDS_FOLDER_NODE_ID as SOUNDS,
  MOCK_SAMPLE_COUNT,
  type DemoFileEntry,
} from './demoDataSet';

const sounds = async (mock: DemoDevice) => (await mock.listFiles(SOUNDS)) as DemoFileEntry[];

const slots = async (mock: DemoDevice) =>
  (await sounds(mock)).map((e) => [e.slot, e.sampleName] as const);

describe('the simulated EP-40', () => {
  it('lists what is uploaded to it, and gives the bytes back', async () => {
    const mock = new DemoDevice();
    const bytes = Uint8Array.from({ length: 4000 }, (_, i) => i & 0xff);
    const progress: number[] = [];
    expect(
      await mock.uploadRawFile(bytes, 'a very long sample name', SOUNDS, 905, (done) =>
        progress.push(done),
      ),
    ).toBe(905);
    const listed = (await sounds(mock)).find((e) => e.slot === 905);
    expect(listed).toMatchObject({
      nodeId: 100_905,
      name: '905.pcm',
      size: 4000,
      sampleName: 'a very long samp',
      isDirectory: false,
    });
    expect(await mock.getFileMetadata(100_905)).toMatchObject({
      name: 'a very long samp',
      channels: 1,
      samplerate: 46_875,
      format: 's16',
    });
    expect(progress).toEqual([4000]);
    expect(mock.sampleCount).toBe(MOCK_SAMPLE_COUNT + 1);
    expect((await mock.downloadFile(100_905)).data).toEqual(bytes);
  });

  it('takes the first free user slot for file id 0 and replaces a sound uploaded to a taken slot', async () => {
    const mock = new DemoDevice();
    expect(await mock.uploadRawFile(new Uint8Array(10), 'one', SOUNDS)).toBe(900);
    expect(await mock.uploadRawFile(new Uint8Array(10), 'two', SOUNDS)).toBe(901);
    await mock.uploadRawFile(new Uint8Array(20), 'three', SOUNDS, 900);
    expect((await slots(mock)).filter(([slot]) => slot >= 900)).toEqual([
      [900, 'three'],
      [901, 'two'],
    ]);
  });

  it('uploads a WAV file as 16-bit with its name and channel layout', async () => {
    const mock = new DemoDevice();
    const frames = 100;
    const wav = buildDeviceSampleWav(new Uint8Array(frames * 2 * 3), {
      bitsPerSample: 24,
      channels: 2,
      sampleRate: 44_100,
    });
    const file = { name: '012 Snap.wav', arrayBuffer: async () => wav.slice().buffer };
    expect(await mock.uploadFile(file, SOUNDS, 912)).toBe(912);
    const entry = (await sounds(mock)).find((e) => e.slot === 912);
    expect(entry).toMatchObject({ sampleName: 'Snap', size: frames * 2 * 2 });
    expect(await mock.getFileMetadata(entry!.nodeId)).toMatchObject({
      channels: 2,
      samplerate: 44_100,
    });
  });

  it('refuses a sound outside its sounds folder, as a device does', async () => {
    const mock = new DemoDevice();
    await expect(mock.uploadRawFile(new Uint8Array(4), 'x', 0, 905)).rejects.toBeInstanceOf(
      DevicePutInitError,
    );
    expect(mock.sampleCount).toBe(MOCK_SAMPLE_COUNT);
  });

  it('keeps metadata writes, renames and deletes', async () => {
    const mock = new DemoDevice();
    const [first] = await mock.listFiles(SOUNDS);
    await mock.setFileMetadata(first.nodeId, { 'sound.pitch': 3 });
    await mock.renameSlot(first.nodeId, '  renamed kick  ');
    expect(await mock.getFileMetadata(first.nodeId)).toMatchObject({
      name: 'renamed kick',
      'sound.pitch': 3,
      channels: 1,
    });
    await expect(mock.renameSlot(first.nodeId, '   ')).rejects.toThrow(
      'renameSlot: newName must not be empty',
    );
    await mock.deleteFile(first.nodeId);
    expect(await mock.getFileMetadata(first.nodeId)).toBeNull();
    expect((await mock.listFiles(SOUNDS)).map((e) => e.nodeId)).not.toContain(first.nodeId);
  });

  it('keeps each instance to itself', async () => {
    const a = new DemoDevice();
    await a.deleteFile((await a.listFiles(SOUNDS))[0].nodeId);
    await a.uploadRawFile(new Uint8Array(2), 'x', SOUNDS, 950);
    expect(new DemoDevice().sampleCount).toBe(MOCK_SAMPLE_COUNT);
  });
});
