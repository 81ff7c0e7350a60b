// PCM frames converted to float channels on the page, as the platform's decoder converts them
// at its own rate: Chromium scales a negative 8- or 16-bit sample by 1/2^(n-1) and a positive
// one by 1/(2^(n-1) - 1) in single precision, 24- and 32-bit samples by 1/2^(n-1), and passes
// floats as they are. Each format is checked once against the platform's own decode of a
// probe of its values; a format that differs is left to the platform.
import { buildPcmWav } from './pcm16Wav';
import { WAVE_FORMAT_IEEE_FLOAT } from './wavHeader';

/** What the conversion needs of a PCM layout. */
export interface PcmFormat {
  format: number;
  bitsPerSample: number;
  channels: number;
  sampleRate: number;
}

/** Writes `frames` frames of `data` into `channels` from frame `at`. */
export type PcmConverter = (
  data: DataView,
  frames: number,
  channels: Float32Array[],
  at: number,
) => void;

const f = Math.fround;
type SampleReader = (data: DataView, offset: number) => number;

const readers: Record<string, SampleReader> = {
  u8: (d, o) => {
    const x = d.getUint8(o) - 128;
    return x < 0 ? x * f(1 / 128) : x * f(1 / 127);
  },
  s16: (d, o) => {
    const x = d.getInt16(o, true);
    return x < 0 ? x * f(1 / 32768) : x * f(1 / 32767);
  },
  s24: (d, o) => ((d.getUint8(o) | (d.getUint16(o + 1, true) << 8)) << 8) / 2147483648,
  s32: (d, o) => d.getInt32(o, true) / 2147483648,
  f32: (d, o) => d.getFloat32(o, true),
  // Layouts the platform's decoder never sees (AIFF's big-endian and signed 8-bit samples,
  // 64-bit floats) read by the same rules, so a sample means the same in every container.
  s8: (d, o) => {
    const x = d.getInt8(o);
    return x < 0 ? x * f(1 / 128) : x * f(1 / 127);
  },
  s16be: (d, o) => {
    const x = d.getInt16(o, false);
    return x < 0 ? x * f(1 / 32768) : x * f(1 / 32767);
  },
  s24be: (d, o) => (((d.getUint16(o, false) << 8) | d.getUint8(o + 2)) << 8) / 2147483648,
  s32be: (d, o) => d.getInt32(o, false) / 2147483648,
  f32be: (d, o) => d.getFloat32(o, false),
  f64: (d, o) => d.getFloat64(o, true),
  f64be: (d, o) => d.getFloat64(o, false),
};

/** A sample layout of any container: integer or float, its width, byte order and, for 8 bits, sign. */
export interface SampleLayout {
  float: boolean;
  bitsPerSample: number;
  bigEndian?: boolean;
  /** 8-bit samples are unsigned in WAV, signed in AIFF. */
  signed8?: boolean;
}

/** The reader of one sample of a layout, or null for one no reader here takes. */
export function sampleReaderFor(layout: SampleLayout): SampleReader | null {
  const { float, bitsPerSample: bits, bigEndian = false } = layout;
  const order = bigEndian ? 'be' : '';
  let key: string;
  if (float) key = bits === 32 || bits === 64 ? `f${bits}${order}` : '';
  else if (bits === 8) key = layout.signed8 ? 's8' : 'u8';
  else key = [16, 24, 32].includes(bits) ? `s${bits}${order}` : '';
  return readers[key] ?? null;
}

/**
 * Interleaved frames into one float array per channel, any channel count, by `read` for
 * samples `width` bytes wide. A trailing partial frame is dropped.
 */
export function readPlanarFrames(
  data: Uint8Array,
  channels: number,
  width: number,
  read: SampleReader,
): Float32Array[] {
  const frames = Math.floor(data.length / (channels * width));
  const out = Array.from({ length: channels }, () => new Float32Array(frames));
  const view = new DataView(data.buffer, data.byteOffset, data.byteLength);
  if (channels <= 2 && width === 2 && read === readers.s16) {
    s16Converter(
      channels,
      readerConverter({ format: 1, bitsPerSample: 16, channels, sampleRate: 1 }),
    )(view, frames, out, 0);
    return out;
  }
  for (let i = 0, o = 0; i < frames; i++) {
    for (let c = 0; c < channels; c++, o += width) out[c][i] = read(view, o);
  }
  return out;
}

function formatKey(layout: PcmFormat): string {
  if (layout.format === WAVE_FORMAT_IEEE_FLOAT) return 'f32';
  return layout.bitsPerSample === 8 ? 'u8' : `s${layout.bitsPerSample}`;
}

const littleEndian = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;
let s16Values: Float32Array | null = null;

/** Every 16-bit value's conversion, indexed by the value + 32768 (made once, by `readers`). */
function s16Table(): Float32Array {
  if (s16Values) return s16Values;
  const table = new Float32Array(65_536);
  const probe = new DataView(new ArrayBuffer(2));
  for (let x = -32_768; x < 32_768; x++) {
    probe.setInt16(0, x, true);
    table[x + 32_768] = readers.s16(probe, 0);
  }
  return (s16Values = table);
}

/**
 * 16-bit frames read as one typed array and looked up in the table of every value (the same
 * single-precision numbers as `readers.s16`, several times faster than a reader call per
 * sample); bytes not on a 2-byte boundary, or a big-endian machine, take `byReader`.
 */
function s16Converter(channels: number, byReader: PcmConverter): PcmConverter {
  const table = s16Table();
  return (data, frames, outputs, at) => {
    const count = frames * channels;
    if (!littleEndian || data.byteOffset % 2 !== 0 || data.byteLength < count * 2)
      return byReader(data, frames, outputs, at);
    const samples = new Int16Array(data.buffer, data.byteOffset, count);
    if (channels === 1) {
      const [mono] = outputs;
      for (let i = 0; i < frames; i++) mono[at + i] = table[samples[i] + 32_768];
      return;
    }
    const [left, right] = outputs;
    for (let i = 0, o = 0; i < frames; i++, o += 2) {
      left[at + i] = table[samples[o] + 32_768];
      right[at + i] = table[samples[o + 1] + 32_768];
    }
  };
}

/** The converter of a layout's frames (mono or stereo). */
export function pcmConverter(layout: PcmFormat): PcmConverter {
  const byReader = readerConverter(layout);
  return formatKey(layout) === 's16' ? s16Converter(layout.channels, byReader) : byReader;
}

/** Frames converted a sample at a time through the format's reader. */
function readerConverter(layout: PcmFormat): PcmConverter {
  const read = readers[formatKey(layout)];
  const width = layout.bitsPerSample / 8;
  if (layout.channels === 1)
    return (data, frames, [mono], at) => {
      for (let i = 0; i < frames; i++) mono[at + i] = read(data, i * width);
    };
  return (data, frames, [left, right], at) => {
    for (let i = 0, o = 0; i < frames; i++, o += 2 * width) {
      left[at + i] = read(data, o);
      right[at + i] = read(data, o + width);
    }
  };
}

/** Samples of a format's probe: every value of 8 and 16 bits, the ends and a spread of others. */
function probeBytes(key: string): Uint8Array {
  const count = key === 'u8' ? 256 : 65_536;
  const width = key === 'u8' ? 1 : key === 's16' ? 2 : key === 's24' ? 3 : 4;
  const out = new Uint8Array(count * width);
  const view = new DataView(out.buffer);
  let x = 12_345;
  for (let i = 0; i < count; i++) {
    x = (x * 1_103_515_245 + 12_345) >>> 0;
    if (key === 'u8') view.setUint8(i, i);
    else if (key === 's16') view.setInt16(i * 2, i - 32_768, true);
    else if (key === 'f32')
      view.setFloat32(i * 4, (x / 2 ** 32 - 0.5) * (i % 2 ? 4 : 2 ** -20), true);
    else if (key === 's24') {
      const v = i < 2 ? [0x800000, 0x7fffff][i] : x >>> 8;
      out.set([v & 255, (v >> 8) & 255, (v >> 16) & 255], i * 3);
    } else view.setInt32(i * 4, i < 2 ? [-(2 ** 31), 2 ** 31 - 1][i] : x | 0, true);
  }
  return out;
}

/** Per decoder, the answer for each format. */
const checked = new WeakMap<object, Map<string, Promise<boolean>>>();

/**
 * Whether the converter of `layout`'s format gives the platform's samples, found once per
 * format and decoder by decoding a mono probe both ways (`decode` may take the probe's bytes
 * over; pass the same function each time).
 */
export function converterMatchesPlatform(
  layout: PcmFormat,
  decode: (wav: Uint8Array) => Promise<AudioBuffer>,
): Promise<boolean> {
  const key = formatKey(layout);
  let answers = checked.get(decode);
  if (!answers) {
    answers = new Map();
    checked.set(decode, answers);
  }
  let answer = answers.get(key);
  if (!answer) {
    const data = probeBytes(key);
    const frames = data.length / (layout.bitsPerSample / 8);
    const wav = buildPcmWav(
      data,
      layout.sampleRate,
      1,
      layout.bitsPerSample,
      layout.format === WAVE_FORMAT_IEEE_FLOAT,
    );
    answer = decode(wav).then(
      (platform) => {
        if (platform.length !== frames || platform.numberOfChannels !== 1) return false;
        const mine = new Float32Array(frames);
        pcmConverter({ ...layout, channels: 1 })(new DataView(data.buffer), frames, [mine], 0);
        const theirs = platform.getChannelData(0);
        return mine.every((v, i) => Object.is(v, theirs[i]));
      },
      () => false,
    );
    answers.set(key, answer);
  }
  return answer;
}
