// A long PCM WAV decoded in pieces gives the samples of one whole decode, with every frame
// decoded once and its peak table made once from the pieces; anything the pieces cannot
// carry is decoded whole, once, with the whole decode's answer or error.
import { describe, expect, it } from 'vitest';
import {
  type PiecedDecodeDeps,
  PIECE_SAMPLES,
  buildPcmWav,
  decodeArrivingAudio,
  pcmConverter,
  pieceLayout,
  createAudioBuffer,
} from '../../audio';
import {
  type ArrivingBytes,
  arrivedBytes,
  byteAnswerOf,
  fetchByteAnswerArriving,
} from '../../host';
import { decodePcmWav } from '../../audio/testing/wavDecoder';
import { DIRECT_PEAK_FRAMES, peakTableOf, peaksFromPieces, readyPeakTable } from '../../waveform';

/** Samples per piece here: small pieces, the same logic as the page's long ones. */
const PIECE = 4096;

/** A WAV of `frames` frames of a deterministic signal (no two neighbours alike). */
function songWav(frames: number, channels: number, rate: number, bits: 16 | 24) {
  const width = bits / 8;
  const pcm = new Uint8Array(frames * channels * width);
  let x = 12345;
  for (let i = 0; i < frames * channels; i++) {
    x = (x * 1103515245 + 12345) >>> 0;
    for (let b = 0; b < width; b++) pcm[i * width + b] = (x >>> (8 * b)) & 255;
  }
  return buildPcmWav(pcm, rate, channels, bits);
}

/** The test decoder, counting its calls and the frames it decodes. */
function countingDeps(rate = 44100, refuse?: (call: number) => boolean, pieceSamples = PIECE) {
  const work = { calls: 0, frames: 0, wholeCalls: 0, pieces: [] as number[] };
  const counted = async (bytes: Uint8Array) => {
    work.calls++;
    if (refuse?.(work.calls)) throw new Error('Unable to decode audio data');
    const buffer = await decodePcmWav(bytes);
    work.frames += buffer.length;
    return buffer;
  };
  const peaks = peaksFromPieces();
  const deps: PiecedDecodeDeps = {
    decode: async (bytes) => {
      work.wholeCalls++;
      return counted(bytes);
    },
    decodeOwned: counted,
    createBuffer: (channels, length, sampleRate) => createAudioBuffer(length, channels, sampleRate),
    sampleRate: rate,
    pieceSamples,
    onPiece: (piece, from, target) => {
      work.pieces.push(from);
      peaks(piece, from, target);
    },
  };
  return { work, deps };
}

const channelsOf = (buffer: AudioBuffer) =>
  Array.from({ length: buffer.numberOfChannels }, (_, c) => buffer.getChannelData(c));

/** Whether two sample arrays hold the same values, bit for bit (compared as bytes). */
const sameSamples = (a: Float32Array, b: Float32Array) =>
  Buffer.from(a.buffer, a.byteOffset, a.byteLength).equals(
    Buffer.from(b.buffer, b.byteOffset, b.byteLength),
  );

/** Per channel of `buffer`: whether it holds the samples of `reference`. */
const sameChannels = (buffer: AudioBuffer, reference: AudioBuffer) =>
  channelsOf(buffer).map((data, c) => sameSamples(data, reference.getChannelData(c)));

describe('decoding a long WAV in pieces', () => {
  it.each([
    ['stereo 16-bit, two and a half pieces and a ragged end', 2, 16, PIECE * 1.25 + 77, 3],
    ['mono 24-bit, exactly two pieces', 1, 24, PIECE * 2, 2],
  ] as const)(
    '%s: the whole decode’s samples, each frame decoded once',
    async (_, channels, bits, frames, pieces) => {
      const wav = songWav(frames, channels, 44100, bits);
      const { work, deps } = countingDeps();
      const buffer = await decodeArrivingAudio(arrivedBytes(wav), deps);
      expect(work).toMatchObject({ calls: pieces, wholeCalls: 0, frames });
      expect(work.pieces.sort((a, b) => a - b)).toEqual(
        Array.from({ length: pieces }, (_, k) => (k * PIECE) / channels),
      );
      expect([buffer.length, buffer.numberOfChannels, buffer.sampleRate]).toEqual([
        frames,
        channels,
        44100,
      ]);
      expect(sameChannels(buffer, await decodePcmWav(wav))).toEqual(Array(channels).fill(true));
      // The caller's bytes stay as they were.
      expect(Buffer.from(wav).equals(Buffer.from(songWav(frames, channels, 44100, bits)))).toBe(
        true,
      );
    },
  );

  it('takes each piece’s bytes from a file read from the host straight into its WAV, each byte once', async () => {
    // Longer than the head the decoder reads for the layout.
    const frames = 40_077;
    const wav = songWav(frames, 2, 44100, 16);
    const source = await fetchByteAnswerArriving(byteAnswerOf(wav));
    // What the decoder asks of the source: the whole buffer only as far as the head.
    const asked = { upTo: 0, ranges: [] as [number, number][] };
    const watched: ArrivingBytes = {
      size: source.size,
      get whole() {
        return source.whole;
      },
      upTo: (n) => {
        asked.upTo = Math.max(asked.upTo, n);
        return source.upTo(n);
      },
      copyRange: (from, to, into, at) => {
        asked.ranges.push([from, to]);
        return source.copyRange(from, to, into, at);
      },
    };
    const { work, deps } = countingDeps();
    const buffer = await decodeArrivingAudio(watched, deps);
    expect(work).toMatchObject({ calls: Math.ceil((frames * 2) / PIECE), wholeCalls: 0, frames });
    expect(sameChannels(buffer, await decodePcmWav(wav))).toEqual([true, true]);
    expect(asked.upTo).toBeLessThanOrEqual(64 * 1024);
    const ranges = asked.ranges.sort((a, b) => a[0] - b[0]);
    expect(ranges[0][0]).toBe(44);
    expect(ranges.at(-1)![1]).toBe(wav.length);
    ranges.slice(1).forEach(([from], k) => expect(from).toBe(ranges[k][1]));
  });

  it('makes a long song’s peak table from its pieces, equal to one made from the result', async () => {
    const frames = DIRECT_PEAK_FRAMES + 3000;
    const wav = songWav(frames, 2, 44100, 16);
    const { work, deps } = countingDeps(44100, undefined, PIECE_SAMPLES);
    const buffer = await decodeArrivingAudio(arrivedBytes(wav), deps);
    expect(work.calls).toBe(Math.ceil((frames * 2) / PIECE_SAMPLES));
    const fromPieces = readyPeakTable(buffer);
    expect(fromPieces).toBeDefined();
    const copy = createAudioBuffer(frames, 2, 44100);
    channelsOf(buffer).forEach((data, c) => copy.getChannelData(c).set(data));
    const sliced = await peakTableOf(copy);
    expect(sameSamples(fromPieces!.min, sliced.min)).toBe(true);
    expect(sameSamples(fromPieces!.max, sliced.max)).toBe(true);
  });

  it.each([
    ['another rate than the decoder’s', songWav(PIECE, 2, 48000, 16)],
    ['a song shorter than two pieces', songWav(PIECE / 2 - 1, 2, 44100, 16)],
    ['a data chunk that claims more than the file holds', truncated(songWav(PIECE, 2, 44100, 16))],
    ['not a WAV at all', new Uint8Array(PIECE * 4).fill(3)],
  ])('decodes %s whole, once', async (_, bytes) => {
    const { work, deps } = countingDeps();
    const outcome = await decodeArrivingAudio(arrivedBytes(bytes), deps).then(
      (b) => b.length,
      (e: Error) => e.message,
    );
    const direct = await decodePcmWav(bytes).then(
      (b) => b.length,
      (e: Error) => e.message,
    );
    expect(outcome).toEqual(direct);
    expect(work).toMatchObject({ calls: 1, wholeCalls: 1, pieces: [] });
  });

  it('decodes whole when a piece is refused, giving the whole decode’s answer', async () => {
    const frames = PIECE * 1.5;
    const wav = songWav(frames, 2, 44100, 16);
    const { work, deps } = countingDeps(44100, (call) => call === 2);
    const buffer = await decodeArrivingAudio(arrivedBytes(wav), deps);
    expect(work.wholeCalls).toBe(1);
    expect(buffer.length).toBe(frames);
    expect(sameChannels(buffer, await decodePcmWav(wav))).toEqual([true, true]);
  });
});

/** The file cut short of what its data chunk declares. */
function truncated(wav: Uint8Array) {
  return wav.subarray(0, wav.length - 4096);
}

/**
 * A decoder that converts as the page's converter does (standing in for a platform the page
 * agrees with), counting the frames it decodes.
 */
function agreeingDecoder(work: { calls: number; frames: number }) {
  return async (bytes: Uint8Array) => {
    work.calls++;
    const layout = pieceLayout(bytes, bytes.length, 44100, 1)!;
    const buffer = createAudioBuffer(layout.frames, layout.channels, 44100);
    const channels = Array.from({ length: layout.channels }, (_, c) => buffer.getChannelData(c));
    const data = new DataView(bytes.buffer, bytes.byteOffset + layout.dataStart);
    pcmConverter(layout)(data, layout.frames, channels, 0);
    work.frames += layout.frames;
    return buffer;
  };
}

describe('converting a long WAV on the page', () => {
  it.each([
    ['stereo 16-bit read from the host', 2, 16, true],
    ['mono 24-bit', 1, 24, false],
  ] as const)(
    '%s: the decoder’s samples, the decoder asked once for its probe, each byte read once',
    async (_, channels, bits, fromHost) => {
      // Long enough for its table of peaks to be made from the runs, and a ragged last run.
      const frames = DIRECT_PEAK_FRAMES + 3001;
      const wav = songWav(frames, channels, 44100, bits);
      const work = { calls: 0, frames: 0 };
      const decode = agreeingDecoder(work);
      const reference = await decode(wav);
      work.calls = 0;
      work.frames = 0;
      const source = fromHost
        ? await fetchByteAnswerArriving(byteAnswerOf(wav))
        : arrivedBytes(wav);
      const ranges: [number, number][] = [];
      const watched: ArrivingBytes = {
        size: source.size,
        get whole() {
          return source.whole;
        },
        upTo: (n) => source.upTo(n),
        copyRange: (from, to, into, at) => {
          ranges.push([from, to]);
          return source.copyRange(from, to, into, at);
        },
      };
      const peaks = peaksFromPieces();
      const buffer = await decodeArrivingAudio(watched, {
        decode,
        createBuffer: (c, length, rate) => createAudioBuffer(length, c, rate),
        sampleRate: 44100,
        onPiece: peaks,
        // Long enough to go in pieces at this size (the conversion takes runs of its own).
        pieceSamples: PIECE,
        convertOnPage: true,
      });
      // One call: the probe of the format, not the song.
      expect(work.calls).toBe(1);
      expect(work.frames).toBeLessThan(frames);
      expect(sameChannels(buffer, reference)).toEqual(Array(channels).fill(true));
      expect(ranges.map(([from]) => from)).toEqual(
        ranges.map((_, k) => (k === 0 ? 44 : ranges[k - 1][1])),
      );
      expect(ranges.at(-1)![1]).toBe(44 + (frames * channels * bits) / 8);
      // The song's peak table was made from the runs as they were converted.
      const fromRuns = readyPeakTable(buffer);
      expect(fromRuns).toBeDefined();
      const sliced = await peakTableOf(createCopy(buffer));
      expect(sameSamples(fromRuns!.max, sliced.max)).toBe(true);
      expect(sameSamples(fromRuns!.min, sliced.min)).toBe(true);
    },
  );

  it('decodes in pieces with a decoder whose samples differ from the page’s conversion', async () => {
    const frames = PIECE * 1.25 + 77;
    const wav = songWav(frames, 2, 44100, 16);
    const { work, deps } = countingDeps();
    // The test decoder divides every 16-bit sample by 32768; the page's conversion (as the
    // browser's decoder) divides positive ones by 32767.
    const buffer = await decodeArrivingAudio(arrivedBytes(wav), { ...deps, convertOnPage: true });
    expect(work.pieces.sort((a, b) => a - b)).toEqual([0, PIECE / 2, PIECE]);
    expect(sameChannels(buffer, await decodePcmWav(wav))).toEqual([true, true]);
  });
});

/** A copy of `buffer` (another buffer, so its peak table is made afresh). */
function createCopy(buffer: AudioBuffer) {
  const copy = createAudioBuffer(buffer.length, buffer.numberOfChannels, buffer.sampleRate);
  channelsOf(buffer).forEach((data, c) => copy.getChannelData(c).set(data));
  return copy;
}
