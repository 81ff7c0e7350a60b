import { describe, expect, it } from 'vitest';
import { parseTngeMetadataBytes, parseWavFile, bufferFromChannels } from '../../audio';
import { DEFAULT_BATCH_SETTINGS, type BatchSettings } from '../state/types';
import { buildBatchTngeMetadata, buildBatchTngeWav } from './batchTnge';
import { encodeBatchWav, writePcmWav } from './batchWav';
import { batchOutputFileName, chunkFileName, uniqueEntryNames } from './names';
import { applyBatchProcessing } from './processing';
import { mixDownToMono, pitchUpUntilFits, splitIntoChunks, trimToDuration } from './shaping';
import { buildWriteBackSample } from './writeBack';

const RATE = 1000;
const seconds = (s: number, channels = 1, value = 0.5) =>
  bufferFromChannels(
    Array.from({ length: channels }, () => new Float32Array(Math.round(s * RATE)).fill(value)),
    RATE,
  );
const settings = (over: Partial<BatchSettings> = {}): BatchSettings => ({
  ...DEFAULT_BATCH_SETTINGS,
  ...over,
});
const ALL_OFF = settings({
  sampleRate: RATE,
  removeDcOffset: false,
  trimSilence: false,
  normalize: false,
});
const fixedDither = () => 0.5;
const metaOf = (wav: Uint8Array) => {
  const text = new TextDecoder().decode(wav);
  const start = text.indexOf('{');
  return JSON.parse(text.slice(start, text.indexOf('}', start) + 1)) as Record<string, unknown>;
};

describe('fitting long sources', () => {
  it.each([
    [39.9, 39.9],
    [100, 40],
  ])('trims %s s to %s s', (length, expected) => {
    const source = seconds(length);
    const out = trimToDuration(source);
    expect(out.duration).toBeCloseTo(expected, 6);
    if (length <= 40) expect(out).toBe(source);
  });

  it('cuts 100 s at 44.1 kHz to 1,764,000 frames', () => {
    const source = bufferFromChannels([new Float32Array(4_410_000)], 44100);
    expect(trimToDuration(source).length).toBe(1_764_000);
  });

  it.each([
    [100, [40, 40, 20]],
    [80, [40, 40]],
  ])('splits %s s into chunks of %j s', (length, expected) => {
    expect(splitIntoChunks(seconds(length)).map((c) => c.duration)).toEqual(expected);
  });

  it.each([
    [70, 35],
    [150, 37.5],
    [200, 50],
    [30, 30],
  ])('pitches %s s up until it fits: %s s', (length, expected) => {
    expect(pitchUpUntilFits(seconds(length)).duration).toBeCloseTo(expected, 6);
  });

  it('mixes down by mode', () => {
    const stereo = bufferFromChannels(
      [new Float32Array([0.5, 1]), new Float32Array([-0.5, 0])],
      10,
    );
    expect([...mixDownToMono(stereo, 'sum').getChannelData(0)]).toEqual([0, 0.5]);
    expect([...mixDownToMono(stereo, 'left').getChannelData(0)]).toEqual([0.5, 1]);
    expect([...mixDownToMono(stereo, 'right').getChannelData(0)]).toEqual([-0.5, 0]);
    const mono = bufferFromChannels([new Float32Array([0.25])], 10);
    expect([...mixDownToMono(mono, 'right').getChannelData(0)]).toEqual([0.25]);
  });
});

describe('processing chain', () => {
  const progressOf = async (buffer: AudioBuffer, s: BatchSettings) => {
    const seen: number[] = [];
    const out = await applyBatchProcessing(buffer, s, (p) => seen.push(p));
    return { seen, out };
  };

  it('returns its input untouched and reports nothing with every switch off', async () => {
    const source = seconds(1);
    const { seen, out } = await progressOf(source, ALL_OFF);
    expect(seen).toEqual([]);
    expect(out).toBe(source);
  });

  it.each([
    ['stereo to mono', 2, {}, [25]],
    ['mono stays', 1, {}, []],
    ['stereo kept', 2, { channels: 'stereo' }, []],
    ['level steps', 1, { removeDcOffset: true, trimSilence: true, normalize: true }, [30, 40, 50]],
    ['reverse and fades', 1, { reverseAudio: true, fadeIn: true, fadeOut: true }, [70, 75, 80]],
    ['zero-length fade skipped', 1, { fadeIn: true, fadeInDuration: 0 }, []],
  ] as const)('%s reports %j', async (_name, channels, over, expected) => {
    const { seen } = await progressOf(seconds(1, channels), {
      ...ALL_OFF,
      ...over,
    } as BatchSettings);
    expect(seen).toEqual(expected);
  });

  it('normalises a trimmed source to its target peak', async () => {
    const data = new Float32Array(RATE);
    data.fill(0.1, 200, 800);
    const out = await applyBatchProcessing(bufferFromChannels([data], RATE), {
      ...ALL_OFF,
      trimSilence: true,
      normalize: true,
      normalizeLevel: -6,
    });
    expect(out.length).toBe(600);
    expect(out.getChannelData(0)[0]).toBeCloseTo(10 ** (-6 / 20), 5);
  });
});

describe('batch WAV writer', () => {
  const pcm = (wav: Uint8Array) => new DataView(wav.buffer, wav.byteOffset, wav.byteLength);

  it('writes (1.0, -1.0) as 32767 and -32767 under a canonical header', () => {
    const wav = writePcmWav(
      bufferFromChannels([new Float32Array([1]), new Float32Array([-1])], 22050),
      16,
    );
    const view = pcm(wav);
    expect(wav.length).toBe(48);
    expect([view.getUint32(4, true), view.getUint16(22, true), view.getUint32(24, true)]).toEqual([
      40, 2, 22050,
    ]);
    expect([view.getUint32(28, true), view.getUint16(32, true), view.getUint32(40, true)]).toEqual([
      88200, 4, 4,
    ]);
    expect([view.getInt16(44, true), view.getInt16(46, true)]).toEqual([32767, -32767]);
  });

  it("packs 24-bit samples lowest byte first in two's complement, rounding halves up", () => {
    const wav = writePcmWav(
      bufferFromChannels([new Float32Array([1, -1, 0.5, -0.5 / 8388607, 2])], 8000),
      24,
    );
    expect(pcm(wav).getUint16(34, true)).toBe(24);
    expect([...wav.subarray(44)]).toEqual([
      0xff,
      0xff,
      0x7f, // 8388607
      0x01,
      0x00,
      0x80, // -8388607
      0x00,
      0x00,
      0x40, // round(4194303.5) = 4194304
      0x00,
      0x00,
      0x00, // -0.5 rounds up to 0
      0xff,
      0xff,
      0x7f, // clamped
    ]);
  });

  it.each([
    [8, 16],
    [12, 16],
    [24, 24],
  ])('a %i-bit batch is stored in %i-bit samples', async (depth, bits) => {
    const wav = await encodeBatchWav(seconds(0.01, 1, 0.3), depth, fixedDither);
    expect(parseWavFile(wav)?.bitsPerSample).toBe(bits);
    if (depth === 8) {
      // Every sample holds one of the 256 unsigned 8-bit codes around 127.5.
      const code = (pcm(wav).getInt16(44, true) / 32767 + 1) * 127.5;
      expect(Math.abs(code - Math.round(code))).toBeLessThan(0.01);
    }
  });
});

describe('names', () => {
  it.each([
    ['song.wav', 0, 'song_00-40s.wav'],
    ['song.wav', 2, 'song_80-120s.wav'],
    ['kick', 0, 'kick_00-40s.wav'],
    ['a.b.wav', 0, 'a.b_00-40s.wav'],
    ['Kick B/2.wav', 0, 'Kick B_2_00-40s.wav'],
  ])('%s, chunk %s: %s', (name, index, expected) => {
    expect(chunkFileName(name, index as number, 3, 40)).toBe(expected);
  });

  it('adds prefix and suffix and makes coinciding names unique ignoring case', () => {
    expect(batchOutputFileName('loop.aif', 'EP40_', '_proc')).toBe('EP40_loop_proc.wav');
    // a device name with a separator stays one file at the archive's root
    expect(batchOutputFileName('Kick B/2.wav', '', '')).toBe('Kick B_2.wav');
    expect(batchOutputFileName('x.wav', '../', '')).toBe('_x.wav');
    expect(uniqueEntryNames(['kick.wav', 'Kick.wav', 'snare.wav', 'kick.wav'])).toEqual([
      'kick.wav',
      'Kick_2.wav',
      'snare.wav',
      'kick_3.wav',
    ]);
  });
});

describe('TNGE metadata and file', () => {
  it.each([
    [{ amplitude: 50 }, { 'sound.amplitude': 64, 'sound.playmode': 'oneshot', 'time.mode': 'off' }],
    [
      { sampleMode: 'loop', bpmSync: true, targetBpm: 90 },
      { 'sound.playmode': 'loop', 'time.mode': 'bpm', 'sound.bpm': 90 },
    ],
    [
      { sampleMode: 'loop', targetBpm: 90 },
      { 'sound.playmode': 'loop', 'time.mode': 'off' },
    ],
    [{ sampleMode: 'key', legato: true }, { 'sound.playmode': 'legato' }],
    [
      { sampleMode: 'key', pitchOffset: -3, pan: 20 },
      { 'sound.playmode': 'key', 'sound.pitch': -3, 'sound.pan': 20 },
    ],
    [{ sampleMode: 'bogus' }, { 'sound.playmode': 'oneshot' }],
  ])('settings %j write %j', (over, expected) => {
    const { metadata, rootNote } = buildBatchTngeMetadata(
      seconds(0.1),
      settings({ rootNote: 62, ...over } as Partial<BatchSettings>),
    );
    const parsed = parseTngeMetadataBytes(metadata);
    expect(parsed).toMatchObject({ ...expected, 'sound.rootnote': 62, 'sample.mode': 'single' });
    expect(rootNote).toBe(62);
    if (!('sound.bpm' in expected)) expect('sound.bpm' in parsed).toBe(false);
  });

  it('states twice the rate with 2x Speed and one channel for mono', async () => {
    const s = settings({ octaveUp: true, sampleRate: 22050, rootNote: 60 });
    const audio = bufferFromChannels([new Float32Array(100)], 22050);
    const tnge = buildBatchTngeWav(await encodeBatchWav(audio, 16), audio, s);
    const header = parseWavFile(tnge);
    expect([header?.sampleRate, header?.channels, header?.bitsPerSample]).toEqual([44100, 1, 16]);
    expect((header?.dataEnd ?? 0) - (header?.dataStart ?? 0)).toBe(200);
  });
});

describe('write-back records', () => {
  const origin = {
    slot: 7,
    nodeId: 70,
    deviceSerial: 'SER',
    slotSettings: { 'sound.playmode': 'key' },
    slotLooped: false,
  };
  const audio = bufferFromChannels([new Float32Array(100).fill(0.25)], 22050);

  it('overwrite without edited slot settings carries the one-shot defaults and no edits', () => {
    const sample = buildWriteBackSample(
      { filename: 'kick.wav', processedBuffer: audio, deviceOrigin: origin },
      settings({ bitDepth: 24, outputPrefix: 'p_', sampleMode: 'key' }),
      'overwrite',
      fixedDither,
    );
    expect(sample).toMatchObject({
      sampleName: 'p_kick',
      format: 's16',
      bitDepth: 16,
      sampleRate: 22050,
      originSlot: 7,
      originNodeId: 70,
      originDeviceSerial: 'SER',
      slotLooped: false,
    });
    expect(sample.slotSettingEdits).toBeUndefined();
    expect(parseWavFile(sample.wavData)?.bitsPerSample).toBe(16);
    expect(metaOf(sample.wavData)['sound.playmode']).toBe('oneshot');
  });

  it('overwrite with edits names only the edited device keys; free slots get the sound settings', () => {
    const s = settings({
      sampleMode: 'loop',
      bpmSync: true,
      targetBpm: 100,
      envelopeRelease: 30,
      octaveUp: true,
    });
    const item = { filename: 'pad.wav', processedBuffer: audio, deviceOrigin: origin };
    const over = buildWriteBackSample(
      { ...item, editedSlotSettings: ['envelopeRelease', 'bpmSync'] },
      s,
      'overwrite',
    );
    expect(over.slotSettingEdits).toEqual({
      'envelope.release': 30,
      'time.mode': 'bpm',
      'sound.bpm': 100,
    });
    expect(over.sampleRate).toBe(44100);
    const free = buildWriteBackSample(item, s, 'free_slots');
    expect(free.slotSettingEdits).toBeUndefined();
    expect(metaOf(free.wavData)).toMatchObject({
      'sound.playmode': 'loop',
      'envelope.release': 30,
      'sound.bpm': 100,
    });
  });
});
