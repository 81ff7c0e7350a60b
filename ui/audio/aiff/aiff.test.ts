import { describe, expect, it } from 'vitest';
import { commData, extended80, markData, viewOver } from '../testing/aiffBuilder';
import { parseAiffCommChunk, parseAiffMarkers, snapAiffSampleRate } from './aiffChunks';
import { readExtended80 } from './extended80';
import { trackSessionLog } from '../testing/logLines';

const logLines = trackSessionLog();
const newWarnings = () => logLines('warn');

describe('readExtended80', () => {
  it('reads 44,100 from its ten bytes', () => {
    expect(readExtended80(Uint8Array.from([0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0]))).toBe(44100);
  });

  it.each([0, 8000, 46875, 96000, 0.5])(
    'round-trips %d through a DataView at an offset',
    (value) => {
      const bytes = new Uint8Array(14);
      bytes.set(extended80(value), 3);
      expect(readExtended80(viewOver(bytes), 3)).toBe(value);
    },
  );

  it('reads the sign bit', () => {
    const bytes = extended80(22050);
    bytes[0] |= 0x80;
    expect(readExtended80(bytes)).toBe(-22050);
  });

  it('throws when fewer than ten bytes remain', () => {
    expect(() => readExtended80(new Uint8Array(12), 3)).toThrow(
      'Buffer too small to contain 80-bit float',
    );
  });
});

describe('snapAiffSampleRate', () => {
  it.each([
    [44050, 44100, null],
    [46875, 48000, null],
    [75000, 48000, '[AIF PARSER] Unusual sample rate 75000Hz detected, using 48000Hz'],
    [5000, 44100, '[AIF PARSER] Invalid sample rate detected: 5000Hz. Using fallback 44100Hz.'],
    [250000, 44100, '[AIF PARSER] Invalid sample rate detected: 250000Hz. Using fallback 44100Hz.'],
    [30000, 30000, null],
    [-30000, 30000, null],
    [NaN, 44100, '[AIF PARSER] Invalid sample rate detected: NaNHz. Using fallback 44100Hz.'],
    [
      Infinity,
      44100,
      '[AIF PARSER] Invalid sample rate detected: InfinityHz. Using fallback 44100Hz.',
    ],
  ])('%d Hz gives %d', (rate, expected, warning) => {
    expect(snapAiffSampleRate(rate)).toBe(expected);
    expect(newWarnings()).toEqual(warning ? [warning] : []);
  });

  it('sends a rate decoded from an all-ones exponent down the fallback path', () => {
    const bytes = Uint8Array.from([0x7f, 0xff, 0xc0, 0, 0, 0, 0, 0, 0, 0]);
    const comm = commData({ channels: 1, frames: 10, bitDepth: 16, sampleRate: bytes });
    const view = viewOver(comm);
    expect(parseAiffCommChunk(view, comm.buffer, 0, 18, 'AIFF').sampleRate).toBe(44100);
  });
});

describe('parseAiffCommChunk', () => {
  const parse = (compression: string | undefined, formType = 'AIFC') => {
    const comm = commData({
      channels: 2,
      frames: 1234,
      bitDepth: 24,
      sampleRate: 48000,
      compression,
    });
    return parse0(comm, formType);
  };
  const parse0 = (comm: Uint8Array, formType: string) => {
    const padded = new Uint8Array(comm.length + 6);
    padded.set(comm, 6);
    return parseAiffCommChunk(viewOver(padded), padded.buffer, 6, comm.length, formType);
  };

  it('reads a plain AIFF COMM chunk', () => {
    expect(parse(undefined, 'AIFF')).toEqual({
      channels: 2,
      numSampleFrames: 1234,
      bitDepth: 24,
      sampleRate: 48000,
      isLittleEndian: false,
      isFloat: false,
      compressionType: 'NONE',
    });
  });

  it.each([
    ['NONE', { bitDepth: 24, isLittleEndian: false, isFloat: false }, null],
    ['twos', { bitDepth: 24 }, null],
    ['sowt', { bitDepth: 16, isLittleEndian: true }, null],
    ['fl32', { bitDepth: 32, isFloat: true }, null],
    ['fl64', { bitDepth: 64, isFloat: true }, null],
    ['ulaw', { bitDepth: 24 }, '[AIF PARSER] μ-law compression detected, may not decode correctly'],
    ['alaw', { bitDepth: 24 }, '[AIF PARSER] A-law compression detected, may not decode correctly'],
    [
      'ima4',
      { bitDepth: 24 },
      '[AIF PARSER] Unknown compression type: ima4, treating as uncompressed PCM',
    ],
  ])('AIFC compression %s', (type, expected, warning) => {
    expect(parse(type)).toMatchObject({ compressionType: type, ...expected });
    expect(newWarnings()).toEqual(warning ? [warning] : []);
  });

  it('ignores the compression field of a plain AIFF file', () => {
    expect(parse('sowt', 'AIFF')).toMatchObject({ isLittleEndian: false, bitDepth: 24 });
  });

  it.each([
    ['a declared size under 18', 17, 18],
    ['a chunk whose fields run past the buffer', 18, 12],
  ])('throws for %s', (_name, declared, present) => {
    const comm = commData({ channels: 1, frames: 1, bitDepth: 16, sampleRate: 44100 }).subarray(
      0,
      present,
    );
    expect(() => parseAiffCommChunk(viewOver(comm), comm.buffer, 0, declared, 'AIFF')).toThrow(
      'COMM chunk too small',
    );
  });
});

describe('parseAiffMarkers', () => {
  const markers = [
    { id: 1, position: 100, name: 'loop' },
    { id: 2, position: 900, name: 'end' },
  ];

  it('reads markers with odd and even name lengths', () => {
    const data = markData(markers);
    expect(parseAiffMarkers(viewOver(data), data.buffer, 0)).toEqual(markers);
  });

  it('stops with a warning when a marker head does not fit', () => {
    const data = markData(markers, 3);
    expect(parseAiffMarkers(viewOver(data), data.buffer, 0)).toEqual(markers);
    expect(newWarnings()).toEqual(['[AIF PARSER] MARK chunk truncated at marker 2']);
  });

  it('stops with a warning when a name does not fit', () => {
    const data = markData(markers).subarray(0, 2 + 12 + 9);
    expect(parseAiffMarkers(viewOver(data), data.buffer, 0)).toEqual([markers[0]]);
    expect(newWarnings()).toEqual(['[AIF PARSER] MARK chunk truncated during marker name read']);
  });
});
