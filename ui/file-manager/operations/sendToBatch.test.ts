// Selected slots become 16-bit WAV files with their origin and captured settings; slots whose
// audio cannot be read are left out and counted.
import { describe, expect, it } from 'vitest';
import { parseWavFile } from '../../audio';
import { markPartialMetadata, type CachedFileEntry, type SampleMetadata } from '../../device';
import { connectedSession } from '../../device/testing/emulatorSession';
import { flipDownloads } from '../../testing/device-emulator';
import { buildSlotMap } from '../model/slotModel';
import { opsOf } from '../testing/emulatorOps';
import { prepareBatchFiles } from './sendToBatch';

const row = (slot: number, metadata: SampleMetadata | null, size = 6): CachedFileEntry => ({
  nodeId: slot + 1000,
  flags: 0,
  size,
  name: `${slot}.pcm`,
  isDirectory: false,
  slot,
  metadata,
  sampleName: (metadata?.name as string) ?? '',
  cachedAt: 0,
});

// two s24 mono frames: +max and -max
const s24 = new Uint8Array([0xff, 0xff, 0x7f, 0x00, 0x00, 0x80]);

describe('prepareBatchFiles', () => {
  it('sends readable slots with origins and settings, and counts the rest', async () => {
    const slotMap = buildSlotMap([
      row(7, { name: 'Loop', 'sound.playmode': 'key' }),
      row(3, { name: 'Kick' }),
      row(5, { name: 'No Rate' }),
      row(9, { name: 'Bare' }),
      row(11, { name: 'Gone' }),
    ]);
    const device: Record<number, SampleMetadata | null> = {
      1003: {
        name: 'Kick',
        channels: 1,
        samplerate: 22050,
        format: 's24',
        'sound.rootnote': 64,
        'sound.playmode': 'key',
      },
      1005: { name: 'No Rate', channels: 1 },
      1007: markPartialMetadata({ channels: 1 }),
      1009: null,
      1011: { channels: 1, samplerate: 46875, format: 's16' },
    };
    const listed: Record<number, SampleMetadata> = {};
    // slots 7 and 9 fall back on the listing: 7 carries a play mode, 9 only a name
    listed[7] = {
      name: 'Loop',
      'sound.playmode': 'key',
      'sound.loopstart': 0,
      'sound.loopend': 4,
      samplerate: 46875,
      format: 'x32',
    };
    slotMap.get(7)!.metadata = listed[7];
    slotMap.get(9)!.metadata = { name: 'Bare', samplerate: 46875 };
    const out = await prepareBatchFiles([11, 9, 7, 5, 3], {
      slotMap,
      serial: 'SER-1',
      product: 'EP-133',
      getFileMetadata: async (id) => {
        if (id === 1009) throw new Error('Request timed out');
        return device[id] ?? null;
      },
      downloadFile: async (id) => {
        if (id === 1011) throw new Error('download failed');
        return s24.slice(0, id === 1003 ? 6 : 4);
      },
    });
    expect(out.files.map((f) => [f.name, f.type])).toEqual([
      ['Kick.wav', 'audio/wav'],
      ['Loop.wav', 'audio/wav'],
      ['Bare.wav', 'audio/wav'],
    ]);
    expect(out.origins).toEqual([
      {
        slot: 3,
        nodeId: 1003,
        deviceSerial: 'SER-1',
        channels: 1,
        sampleRate: 22050,
        format: 's24',
        slotSettings: { 'sound.rootnote': 64, 'sound.playmode': 'key', 'envelope.release': 15 },
        slotLooped: false,
        // the sound the batch read, for the write-back to state (no checksum in these records)
        record: { crc: null, size: 6 },
      },
      {
        slot: 7,
        nodeId: 1007,
        deviceSerial: 'SER-1',
        channels: 1,
        sampleRate: 46875,
        format: 's16',
        slotSettings: { 'sound.playmode': 'key', 'envelope.release': 15 },
        slotLooped: true,
        record: { crc: null, size: 4 },
      },
      {
        slot: 9,
        nodeId: 1009,
        deviceSerial: 'SER-1',
        channels: 1,
        sampleRate: 46875,
        format: 's16',
        slotSettings: null,
        slotLooped: false,
        record: { crc: null, size: 4 },
      },
    ]);
    expect(out.skipped).toEqual([5, 11]);
    expect(out.unreadable).toEqual([9]);
    const kick = new Uint8Array(await out.files[0].arrayBuffer());
    const header = parseWavFile(kick)!;
    expect([header.bitsPerSample, header.sampleRate, header.channels]).toEqual([16, 22050, 1]);
    expect(Array.from(kick.slice(header.dataStart, header.dataStart + 4))).toEqual([
      0xff, 0x7f, 0x00, 0x80,
    ]);
  });
});

it('hands a slot whose name holds a separator over as one file, not a folder', async () => {
  const slotMap = buildSlotMap([row(4, { name: 'Kick B/2' }), row(6, { name: '..' })]);
  const out = await prepareBatchFiles([4, 6], {
    slotMap,
    serial: 'SER-1',
    product: 'EP-133',
    getFileMetadata: async () => ({ channels: 1, samplerate: 46875, format: 's16' }),
    downloadFile: async () => new Uint8Array([0, 1, 2, 3]),
  });
  expect(out.files.map((f) => f.name)).toEqual(['Kick B_2.wav', 'slot_6.wav']);
});

describe('sounds read off the emulated device for the batch', () => {
  async function sendSlot12(times: number) {
    const session = await connectedSession({
      sounds: [{ slot: 12, metadata: { name: 'Clap', channels: 1, samplerate: 46875 } }],
    });
    session.emulator.addFault(flipDownloads(12, times));
    const ops = opsOf(session);
    const out = await prepareBatchFiles([12], {
      slotMap: buildSlotMap([{ ...row(12, { name: 'Clap' }), nodeId: 12 }]),
      serial: session.emulator.serial,
      product: 'EP-133',
      getFileMetadata: (id) => ops.getFileMetadata(id),
      downloadFile: async (id) => (await ops.downloadFile(id)).data,
    });
    return { out, pcm: session.emulator.fs.sound(12)!.data! };
  }

  it('reads a download damaged once again and sends the device bytes', async () => {
    const { out, pcm } = await sendSlot12(1);
    expect(out.notWhole).toEqual([]);
    const wav = new Uint8Array(await out.files[0].arrayBuffer());
    const header = parseWavFile(wav)!;
    expect(Array.from(wav.slice(header.dataStart))).toEqual(Array.from(pcm));
  });

  it('leaves out a sound that never arrives whole and says which', async () => {
    const { out } = await sendSlot12(Infinity);
    expect(out.files).toEqual([]);
    expect(out.notWhole).toEqual([
      'Could not read the sound in slot 12 ("Clap") whole: 3 reads did not match the checksum the device reports for it. It was left out of the batch. Check the cable and try again.',
    ]);
  });
});
