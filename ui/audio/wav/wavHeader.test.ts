import { describe, expect, it } from 'vitest';
import {
  CANONICAL_SUFFIX,
  chunk,
  concatBytes,
  dataChunk,
  fmtChunk,
  int16Samples,
  riffWave,
  wavFile,
} from '../testing/riffBuilder';
import { extractWavPcm, parseWavFile, parseWavHeader } from './wavHeader';
import { normaliseWavToS16 } from './pcm16Wav';
import { trackSessionLog } from '../testing/logLines';

const logLines = trackSessionLog();
const newLogLines = () => logLines();

const pcm = int16Samples([1, -1, 2, -2]);

describe('parseWavHeader', () => {
  it('reads a plain PCM header', () => {
    const file = wavFile({ channels: 2, sampleRate: 48000, bitsPerSample: 16 }, pcm);
    expect(parseWavHeader(file)).toEqual({
      audioFormat: 1,
      channels: 2,
      sampleRate: 48000,
      bitsPerSample: 16,
      dataStart: 44,
      dataEnd: 52,
      dataSize: 8,
      formatString: 's16',
      channelMask: 0,
    });
  });

  it.each([
    ['too short', new Uint8Array(11), 'Too short for a RIFF/WAVE header'],
    ['not RIFF', riffWave([]).map((b, i) => (i === 0 ? 0x58 : b)), 'Not a RIFF file'],
    [
      'not WAVE',
      riffWave([fmtChunk({ channels: 1, sampleRate: 8000, bitsPerSample: 8 })], 'AVI '),
      'Not a WAVE file',
    ],
    [
      'truncated fmt',
      riffWave([chunk({ id: 'fmt ', data: new Uint8Array(4), declaredSize: 16 })]),
      'Truncated fmt chunk',
    ],
    [
      'no data chunk',
      riffWave([fmtChunk({ channels: 1, sampleRate: 8000, bitsPerSample: 8 })]),
      'No data chunk found',
    ],
    [
      'empty data chunk',
      riffWave([
        fmtChunk({ channels: 1, sampleRate: 8000, bitsPerSample: 8 }),
        dataChunk(new Uint8Array(0)),
      ]),
      'No data chunk found',
    ],
  ])('refuses a file that is %s, logging why', (_name, bytes, reason) => {
    expect(parseWavHeader(bytes)).toBeNull();
    expect(newLogLines()).toContain(`[parseWavHeader] ${reason}`);
  });

  it.each([
    ['PCM', 1, 16, 's16'],
    ['float', 3, 32, 'f32'],
  ])(
    'takes the %s format from a canonical extensible sub-format with its mask',
    (_n, sub, bits, formatString) => {
      const file = wavFile(
        {
          format: 65534,
          channels: 6,
          sampleRate: 44100,
          bitsPerSample: bits,
          channelMask: 0x3f,
          subFormat: sub,
        },
        new Uint8Array(24),
      );
      expect(parseWavHeader(file)).toMatchObject({
        audioFormat: sub,
        channelMask: 0x3f,
        formatString,
      });
    },
  );

  it('rejects an extensible file whose GUID suffix is not canonical', () => {
    const suffix = [...CANONICAL_SUFFIX];
    suffix[13] = 0x72;
    const file = wavFile(
      {
        format: 65534,
        channels: 2,
        sampleRate: 44100,
        bitsPerSample: 16,
        subFormat: 1,
        guidSuffix: suffix,
      },
      pcm,
    );
    expect(parseWavHeader(file)).toBeNull();
    expect(newLogLines()[0]).toMatch(/WAVE_FORMAT_EXTENSIBLE rejected/);
  });

  it('keeps 65534 when the extensible fmt chunk is shorter than 40 bytes, and parseWavFile refuses it', () => {
    const shortFmt = chunk({
      id: 'fmt ',
      data: concatBytes([
        fmtChunk({ channels: 2, sampleRate: 44100, bitsPerSample: 16 }).subarray(8),
      ]).map((b, i) => (i === 0 ? 0xfe : i === 1 ? 0xff : b)),
    });
    const file = riffWave([shortFmt, dataChunk(pcm)]);
    expect(parseWavHeader(file)?.audioFormat).toBe(65534);
    expect(parseWavFile(file)).toBeNull();
    expect(newLogLines()).toContain('[parseWavFile] Not PCM format (audioFormat = 65534 )');
  });

  it('skips an odd-sized chunk with its pad byte before the data', () => {
    const odd = chunk({ id: 'junk', data: new Uint8Array([1, 2, 3]) });
    const file = wavFile({ channels: 1, sampleRate: 8000, bitsPerSample: 16 }, pcm, [odd]);
    const header = parseWavHeader(file);
    expect(header?.dataStart).toBe(36 + 12 + 8); // fmt ends at 36; "junk" takes 8 + 3 + 1 pad
    expect(extractWavPcm(file)).toEqual(pcm);
  });

  // RIFF sets no chunk order: the format chunk describes the data wherever it lies.
  const stereo = fmtChunk({ channels: 2, sampleRate: 44100, bitsPerSample: 16 });
  const mono = fmtChunk({ channels: 1, sampleRate: 8000, bitsPerSample: 8 });
  const odd = chunk({ id: 'junk', data: new Uint8Array([1, 2, 3]) });
  it.each<[string, Uint8Array[], number, Partial<ReturnType<typeof parseWavHeader>>]>([
    ['the only fmt chunk after the data', [dataChunk(pcm), stereo], 20, { channels: 2 }],
    ['a fmt chunk after the data and an odd chunk', [dataChunk(pcm), odd, stereo], 20, {}],
    ['the first of two fmt chunks after the data', [dataChunk(pcm), stereo, mono], 20, {}],
    ['the fmt chunk before the data over one after it', [stereo, dataChunk(pcm), mono], 44, {}],
    [
      'no fmt chunk at all (fields stay 0)',
      [odd, dataChunk(pcm)],
      32,
      { audioFormat: 0, channels: 0, sampleRate: 0, bitsPerSample: 0, formatString: 's0' },
    ],
  ])('reads %s', (_, chunks, dataStart, fields) => {
    expect(parseWavHeader(riffWave(chunks))).toMatchObject({
      audioFormat: 1,
      channels: 2,
      sampleRate: 44100,
      bitsPerSample: 16,
      dataStart,
      dataSize: pcm.length,
      ...fields,
    });
  });

  it('takes the first data chunk when a fmt chunk follows a second one', () => {
    const later = int16Samples([9, 9]);
    const file = riffWave([dataChunk(pcm), dataChunk(later), stereo]);
    expect(extractWavPcm(file)).toEqual(pcm);
  });

  it('never reads past the end when chunk sizes lie', () => {
    const liar = chunk({ id: 'junk', data: new Uint8Array(2), declaredSize: 0xfffffff0 });
    const file = riffWave([fmtChunk({ channels: 1, sampleRate: 8000, bitsPerSample: 16 }), liar]);
    expect(parseWavHeader(file)).toBeNull();
    expect(newLogLines()).toContain('[parseWavHeader] No data chunk found');
  });
});

describe('parseWavFile and extractWavPcm', () => {
  it('yields only the bytes present when the data chunk is declared longer than the file', () => {
    const file = riffWave([
      fmtChunk({ channels: 1, sampleRate: 8000, bitsPerSample: 16 }),
      dataChunk(pcm, 1000),
    ]);
    const header = parseWavFile(file);
    expect(header?.dataEnd).toBe(44 + 1000);
    expect(extractWavPcm(file, header)).toEqual(pcm);
  });

  it.each([
    ['no channels', { channels: 0, sampleRate: 44100 }],
    ['sample rate 0', { channels: 2, sampleRate: 0 }],
    ['65,535 channels', { channels: 65535, sampleRate: 44100 }],
    ['33 channels', { channels: 33, sampleRate: 44100 }],
    ['a rate of 4,294,967,295 Hz', { channels: 2, sampleRate: 4294967295 }],
    ['a rate of 768,001 Hz', { channels: 1, sampleRate: 768001 }],
    ['a rate of 999 Hz', { channels: 1, sampleRate: 999 }],
  ])('refuses a PCM file with %s, saying which layout', (_name, layout) => {
    const file = wavFile({ ...layout, bitsPerSample: 16 }, pcm);
    expect(parseWavFile(file)).toBeNull();
    expect(extractWavPcm(file)).toBeNull();
    expect(normaliseWavToS16(file)).toBeNull();
    expect(newLogLines()).toContain(
      `[parseWavFile] Invalid WAV layout (channels = ${layout.channels}, sampleRate = ${layout.sampleRate})`,
    );
  });

  it.each([
    [32, 768000],
    [1, 1000],
  ])('accepts %i channels at %i Hz, the widest layout audio engines take', (channels, rate) => {
    const file = wavFile({ channels, sampleRate: rate, bitsPerSample: 16 }, pcm);
    expect(parseWavFile(file)).toMatchObject({ channels, sampleRate: rate });
  });

  it('refuses float data', () => {
    expect(
      parseWavFile(wavFile({ format: 3, channels: 1, sampleRate: 44100, bitsPerSample: 32 }, pcm)),
    ).toBeNull();
  });
});
