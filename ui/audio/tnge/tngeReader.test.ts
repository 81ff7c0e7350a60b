import { describe, expect, it } from 'vitest';
import {
  chunk,
  concatBytes,
  dataChunk,
  fmtChunk,
  listInfoChunk,
  riffWave,
  textBytes,
} from '../testing/riffBuilder';
import { isValidBpm, normaliseBpmTimeMode } from './bpm';
import {
  buildRateSelectGroups,
  EXPORT_RATE_OPTIONS,
  findExportRate,
  isExportRate,
} from './exportRates';
import { buildTngeMetadata, normaliseDeviceMetadata, parseTngeMetadataBytes } from './tngeMetadata';
import { buildDeviceSampleWav, buildTngeWav } from './tngeWriters';
import {
  extractWavDataChunk,
  hasTngeChunk,
  readTngeMetadata,
  readTngeMetadataNormalised,
} from './tngeReader';
import { trackSessionLog } from '../testing/logLines';

const logLines = trackSessionLog();
const newErrors = () => logLines('error');

const fmt = fmtChunk({ channels: 1, sampleRate: 46875, bitsPerSample: 16 });
const pcm = dataChunk(new Uint8Array(8));
const tnge = (json: string, trailingZeros = 1) =>
  chunk({ id: 'TNGE', data: concatBytes([textBytes(json), new Uint8Array(trailingZeros)]) });
const fileWith = (...chunks: Uint8Array[]) => riffWave([fmt, ...chunks, pcm]);

describe('readTngeMetadata', () => {
  it('round-trips what both writers write', async () => {
    const editor = buildTngeWav(
      new Uint8Array(4),
      buildTngeMetadata([], { rootNote: 50, bpm: 90 }),
      1,
      44100,
      16,
    );
    expect(await readTngeMetadata(editor)).toMatchObject({
      'sound.rootnote': 50,
      'sound.bpm': 90,
      'time.mode': 'bpm',
    });
    const device = buildDeviceSampleWav(new Uint8Array(5), { tngeMetadata: { 'sound.pan': -20 } });
    expect(await readTngeMetadata(device)).toMatchObject({
      'sound.playmode': 'oneshot',
      'sound.pan': -20,
    });
  });

  it('skips a "LIST" chunk of another type, and other sub-chunks, before the TNGE one', async () => {
    const other = listInfoChunk([chunk({ id: 'TNGE', data: textBytes('{"wrong":1}') })], 'adtl');
    const info = listInfoChunk([
      chunk({ id: 'INAM', data: textBytes('name') }),
      tnge('{"right":2}', 40),
    ]);
    const file = fileWith(other, info);
    expect(await readTngeMetadata(file)).toEqual({ right: 2 });
    expect(hasTngeChunk(file)).toBe(true);
  });

  it('answers null without a TNGE sub-chunk', async () => {
    const file = fileWith(listInfoChunk([chunk({ id: 'INAM', data: textBytes('x') })]));
    expect(await readTngeMetadata(file)).toBeNull();
    expect(hasTngeChunk(file)).toBe(false);
    expect(newErrors()).toEqual([]);
  });

  it.each([
    [
      'not RIFF',
      Uint8Array.from('RIFX\0\0\0\0WAVE', (c) => c.charCodeAt(0)),
      'Not a RIFF file',
      false,
    ],
    ['not WAVE', riffWave([], 'AIFF'), 'Not a WAVE file', false],
    ['bad JSON', fileWith(listInfoChunk([tnge('{"a":')])), 'SyntaxError', true],
    [
      'JSON that is not an object',
      fileWith(listInfoChunk([tnge('[1,2]')])),
      'not a JSON object',
      true,
    ],
    [
      'a TNGE chunk running past the end',
      riffWave([
        fmt,
        concatBytes([
          textBytes('LIST'),
          new Uint8Array([40, 0, 0, 0]),
          textBytes('INFOTNGE'),
          new Uint8Array([100, 0, 0, 0]),
          textBytes('{}'),
        ]),
      ]),
      'runs past the end',
      true,
    ],
  ])('logs and answers null for %s', async (_name, bytes, reason, chunkPresent) => {
    expect(await readTngeMetadata(bytes)).toBeNull();
    expect(hasTngeChunk(bytes)).toBe(chunkPresent);
    const errors = newErrors();
    expect(errors).toHaveLength(1);
    expect(errors[0]).toMatch(/^\[TNGE\] Error extracting TNGE metadata: /);
    expect(errors[0]).toContain(reason);
  });

  it('parses JSON into a plain record that keeps "__proto__" out', async () => {
    const file = fileWith(
      listInfoChunk([tnge('{"__proto__":{"polluted":1},"a":{"__proto__":{"x":1},"b":2}}')]),
    );
    const meta = await readTngeMetadata(file);
    expect(meta).toEqual({ a: { b: 2 } });
    expect(Object.getPrototypeOf(meta)).toBe(Object.prototype);
    expect(Object.getPrototypeOf(meta!.a)).toBe(Object.prototype);
    const merged = Object.assign({}, meta);
    expect((merged as Record<string, unknown>).polluted).toBeUndefined();
  });
});

describe('readTngeMetadataNormalised', () => {
  it.each([
    ['"bpm" mode with tempo 0 loses both', { 'time.mode': 'bpm', 'sound.bpm': 0 }, {}],
    [
      'tempo 120 with mode "off" keeps the tempo only',
      { 'sound.bpm': 120, 'time.mode': 'off' },
      { 'sound.bpm': 120 },
    ],
    [
      'a valid pair is kept',
      { 'sound.bpm': 95, 'time.mode': 'bpm' },
      { 'sound.bpm': 95, 'time.mode': 'bpm' },
    ],
    ['a text tempo is dropped', { 'sound.bpm': '120', 'time.mode': 'bpm' }, {}],
  ])('%s', async (_name, record, expected) => {
    const file = fileWith(listInfoChunk([tnge(JSON.stringify({ keep: 1, ...record }))]));
    expect(await readTngeMetadataNormalised(new DataView(file.buffer))).toEqual({
      keep: 1,
      ...expected,
    });
  });

  it('answers null for a file without metadata', async () => {
    expect(await readTngeMetadataNormalised(fileWith())).toBeNull();
  });
});

describe('extractWavDataChunk', () => {
  it('returns a view of the data chunk, its offset and size', () => {
    const file = fileWith(listInfoChunk([tnge('{}')]));
    const data = extractWavDataChunk(file);
    expect(data?.size).toBe(8);
    expect(data?.offset).toBe(file.length - 8);
    expect(data?.audioData.buffer).toBe(file.buffer);
  });

  it('answers null with a log line when the data chunk runs past the end', () => {
    const file = riffWave([fmt, dataChunk(new Uint8Array(4), 64)]);
    expect(extractWavDataChunk(file)).toBeNull();
    expect(newErrors()[0]).toMatch(/^\[TNGE\] Error extracting audio data: /);
  });

  it('answers null without a data chunk', () => {
    expect(extractWavDataChunk(riffWave([fmt]))).toBeNull();
  });
});

describe('tempo helpers', () => {
  it.each([
    [120, true],
    [0.5, true],
    [0, false],
    [-1, false],
    [NaN, false],
    [Infinity, false],
    ['120', false],
  ])('isValidBpm(%s) is %s', (value, valid) => {
    expect(isValidBpm(value)).toBe(valid);
  });

  it.each([
    [NaN, 'bpm', { timeMode: 'off' }],
    [120, 'bpm', { bpm: 120, timeMode: 'bpm' }],
    [120, 'off', { bpm: 120, timeMode: 'off' }],
    [120, undefined, { bpm: 120, timeMode: 'off' }],
  ])('normaliseBpmTimeMode(%s, %s)', (bpm, mode, expected) => {
    expect(normaliseBpmTimeMode(bpm, mode)).toEqual(expected);
  });
});

describe('normaliseDeviceMetadata', () => {
  it('renames short keys to long ones, tempo mode only with a valid tempo', () => {
    const out = normaliseDeviceMetadata({
      playmode: 'key',
      rootnote: 64,
      bpm: 120,
      timemode: 'bpm',
    });
    expect(out).toEqual({
      'sound.playmode': 'key',
      'sound.rootnote': 64,
      'sound.bpm': 120,
      'time.mode': 'bpm',
    });
    expect(Object.keys(out)).toEqual([
      'sound.playmode',
      'sound.rootnote',
      'sound.bpm',
      'time.mode',
    ]);
    expect(normaliseDeviceMetadata({ bpm: 120, timemode: 'off' })).toEqual({ 'sound.bpm': 120 });
  });

  it('prefers long names, skips empty and non-numeric values, and writes in a fixed order', () => {
    const out = normaliseDeviceMetadata({
      bars: 4,
      'sound.loopend': 900,
      loopstart: 10,
      samplemode: '',
      'sample.mode': 'multi',
      release: 'slow',
      'envelope.attack': 3,
      attack: 9,
      pitch: -2,
      name: 'kick',
      crc: 123,
    });
    expect(Object.entries(out)).toEqual([
      ['sound.pitch', -2],
      ['envelope.attack', 3],
      ['sample.mode', 'multi'],
      ['sound.loopstart', 10],
      ['sound.loopend', 900],
      ['sound.bars', 4],
    ]);
  });

  it.each([undefined, null, {}])('gives an empty record for %s', (meta) => {
    expect(normaliseDeviceMetadata(meta)).toEqual({});
  });
});

describe('parseTngeMetadataBytes', () => {
  it('drops trailing zero bytes and throws on bad JSON', () => {
    expect(parseTngeMetadataBytes(concatBytes([textBytes('{"a":1}'), new Uint8Array(9)]))).toEqual({
      a: 1,
    });
    expect(() => parseTngeMetadataBytes(textBytes('{'))).toThrow();
  });
});

describe('export rates', () => {
  it('holds six rates, device rates first, with double-spaced quality notes', () => {
    expect(EXPORT_RATE_OPTIONS.map((o) => o.rate)).toEqual([
      46875, 32000, 26250, 44100, 22050, 11025,
    ]);
    for (const option of EXPORT_RATE_OPTIONS) expect(option.qualityNote).toMatch(/\. {2}\S/);
    expect(findExportRate(46875)).toMatchObject({
      label: '46.875 kHz · HI (native)',
      warnsQuality: false,
    });
    expect(isExportRate(48000)).toBe(false);
  });

  it('adds a "Legacy" group only for a rate outside the table', () => {
    const groups = buildRateSelectGroups(48000);
    expect(groups.map((g) => g.group)).toEqual(['Device rates (TE)', 'Standard rates', 'Legacy']);
    expect(groups[2].items).toEqual([{ value: '48000', label: '48 kHz (legacy)' }]);
    expect(groups[0].items[2]).toEqual({ value: '26250', label: '26.25 kHz · LO' });
    expect(buildRateSelectGroups(22050)).toHaveLength(2);
    expect(buildRateSelectGroups()).toHaveLength(2);
  });
});
