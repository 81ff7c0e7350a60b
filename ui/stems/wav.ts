// The stem splitter's own WAV toolkit: it reads the float stems the separation job writes,
// writes 16/24-bit PCM for the library and exports, sums stems and draws thumbnails
// without going through the audio decoder.

export interface DecodedStemWav {
  sampleRate: number;
  channels: number;
  bitDepth: number;
  formatTag: number;
  samples: Float32Array;
}

export interface PeakColumn {
  min: number;
  max: number;
}

/**
 * Where a WAV file's chunks lie, as the page's walk finds them and as the stem service's
 * `stems_stem_peaks` answers for a file it reads in blocks: a later "fmt " or "data" chunk
 * replaces an earlier one, odd sizes are padded, a data size past the end is cut at the end.
 */
export interface WavLayout {
  fileBytes: number;
  /** At least 44 bytes, "RIFF" at 0 and "WAVE" at 8. */
  riffWave: boolean;
  fmt: {
    at: number;
    size: number;
    tag: number;
    channels: number;
    sampleRate: number;
    bitsPerSample: number;
    /** The extensible form's sub-format, when the chunk holds one. */
    subFormat: number | null;
  } | null;
  data: { offset: number; bytes: number } | null;
}

/** What reading a stem's samples needs: checked as `decodeStemWav` checks a whole file. */
export interface StemFormat {
  sampleRate: number;
  channels: number;
  bitDepth: number;
  formatTag: number;
  dataOffset: number;
  dataBytes: number;
  /** Whole frames in the data. */
  frames: number;
}

const ascii = (b: Uint8Array, at: number) =>
  String.fromCharCode(b[at], b[at + 1], b[at + 2], b[at + 3]);

function viewOf(bytes: Uint8Array): DataView {
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

function isRiffWave(bytes: Uint8Array): boolean {
  return bytes.length >= 44 && ascii(bytes, 0) === 'RIFF' && ascii(bytes, 8) === 'WAVE';
}

export function wavLayoutOf(bytes: Uint8Array): WavLayout {
  const layout: WavLayout = { fileBytes: bytes.length, riffWave: false, fmt: null, data: null };
  if (!isRiffWave(bytes)) return layout;
  layout.riffWave = true;
  const view = viewOf(bytes);
  let at = 12;
  while (at + 8 <= bytes.length) {
    const id = ascii(bytes, at);
    const size = view.getUint32(at + 4, true);
    if (id === 'fmt ') {
      const fields = at + 8 + 16 <= bytes.length;
      const tag = fields ? view.getUint16(at + 8, true) : 0;
      layout.fmt = {
        at,
        size,
        tag,
        channels: fields ? view.getUint16(at + 10, true) : 0,
        sampleRate: fields ? view.getUint32(at + 12, true) : 0,
        bitsPerSample: fields ? view.getUint16(at + 22, true) : 0,
        subFormat:
          tag === 65534 && size >= 40 && at + 8 + 40 <= bytes.length
            ? view.getUint16(at + 32, true)
            : null,
      };
    } else if (id === 'data') {
      layout.data = { offset: at + 8, bytes: Math.min(size, bytes.length - (at + 8)) };
    }
    at += 8 + size + (size % 2);
  }
  return layout;
}

const SUPPORTED = new Set(['3/32', '1/16', '1/24']);

/** The format of a stem's samples, or the reason `decodeStemWav` would refuse the file. */
export function stemFormatOf(layout: WavLayout): StemFormat {
  if (!layout.riffWave) throw new Error('Not a WAV file');
  const fmt = layout.fmt;
  if (fmt && (fmt.size < 16 || fmt.at + 8 + fmt.size > layout.fileBytes)) {
    throw new Error('WAV fmt chunk is truncated');
  }
  if (!layout.data || !fmt || fmt.channels === 0 || fmt.sampleRate === 0) {
    throw new Error('WAV file has no audio data');
  }
  const formatTag = fmt.subFormat ?? fmt.tag;
  const bitDepth = fmt.bitsPerSample;
  if (!SUPPORTED.has(`${formatTag}/${bitDepth}`)) {
    throw new Error(`Unsupported WAV format (tag ${formatTag}, ${bitDepth}-bit)`);
  }
  const width = bitDepth / 8;
  return {
    sampleRate: fmt.sampleRate,
    channels: fmt.channels,
    bitDepth,
    formatTag,
    dataOffset: layout.data.offset,
    dataBytes: layout.data.bytes,
    frames: Math.floor(layout.data.bytes / (width * fmt.channels)),
  };
}

/** Sample `i` of `bytes` (whole samples of a stem's data, in its format) as a float. */
function sampleReader(bytes: Uint8Array, format: StemFormat): (i: number) => number {
  const view = viewOf(bytes);
  if (format.formatTag === 3) return (i) => view.getFloat32(i * 4, true);
  if (format.bitDepth === 16) return (i) => view.getInt16(i * 2, true) / 32768;
  return (i) => read24(bytes, i * 3) / 8388608;
}

/** The samples in `bytes` (whole samples of a stem's data, in its format), interleaved. */
export function stemSamples(bytes: Uint8Array, format: StemFormat): Float32Array {
  const read = sampleReader(bytes, format);
  const samples = new Float32Array(Math.floor(bytes.length / (format.bitDepth / 8)));
  for (let i = 0; i < samples.length; i++) samples[i] = read(i);
  return samples;
}

/**
 * The whole frames in `bytes` (a stem's data, in its format) written straight into one array
 * per channel, as an audio buffer holds them: nothing is made on the way.
 */
export function stemFramesInto(
  bytes: Uint8Array,
  format: StemFormat,
  channels: Float32Array[],
): void {
  const read = sampleReader(bytes, format);
  const n = format.channels;
  const frames = Math.floor(bytes.length / ((format.bitDepth / 8) * n));
  for (let c = 0; c < n; c++) {
    const out = channels[c];
    for (let f = 0; f < frames; f++) out[f] = read(f * n + c);
  }
}

export function decodeStemWav(bytes: Uint8Array): DecodedStemWav {
  const format = stemFormatOf(wavLayoutOf(bytes));
  const data = bytes.subarray(format.dataOffset, format.dataOffset + format.dataBytes);
  return {
    sampleRate: format.sampleRate,
    channels: format.channels,
    bitDepth: format.bitDepth,
    formatTag: format.formatTag,
    samples: stemSamples(data, format),
  };
}

function read24(bytes: Uint8Array, at: number): number {
  const v = bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16);
  return v & 0x800000 ? v - 0x1000000 : v;
}

export function encodeStemWav(
  samples: ArrayLike<number>,
  sampleRate: number,
  channels: number,
  bitDepth: 16 | 24 = 16,
): Uint8Array {
  const width = bitDepth / 8;
  const dataBytes = samples.length * width;
  const out = new Uint8Array(44 + dataBytes);
  const view = viewOf(out);
  const text = (at: number, s: string) => {
    for (let i = 0; i < 4; i++) out[at + i] = s.charCodeAt(i);
  };
  text(0, 'RIFF');
  view.setUint32(4, 36 + dataBytes, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, channels, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * channels * width, true);
  view.setUint16(32, channels * width, true);
  view.setUint16(34, bitDepth, true);
  text(36, 'data');
  view.setUint32(40, dataBytes, true);
  const scale = bitDepth === 16 ? 32767 : 8388607;
  for (let i = 0; i < samples.length; i++) {
    const clamped = Math.max(-1, Math.min(1, samples[i] || 0));
    const value = Math.floor(clamped * scale + 0.5);
    const at = 44 + i * width;
    if (bitDepth === 16) view.setInt16(at, value, true);
    else {
      const stored = value < 0 ? value + 16777216 : value;
      out[at] = stored & 0xff;
      out[at + 1] = (stored >> 8) & 0xff;
      out[at + 2] = (stored >> 16) & 0xff;
    }
  }
  return out;
}

export function convertStemBitDepth(
  bytes: Uint8Array,
  depth: 16 | 24,
): { bytes: Uint8Array; sampleRate: number; channels: number } {
  const decoded = decodeStemWav(bytes);
  const { sampleRate, channels } = decoded;
  if (decoded.formatTag === 1 && decoded.bitDepth === depth) return { bytes, sampleRate, channels };
  return {
    bytes: encodeStemWav(decoded.samples, sampleRate, channels, depth),
    sampleRate,
    channels,
  };
}

// Sums the stems unscaled: the encoder clips what goes beyond full scale.
export async function mixStems(
  loaders: (() => Promise<Uint8Array> | Uint8Array)[],
  depth: 16 | 24,
): Promise<Uint8Array> {
  if (loaders.length === 0) throw new Error('Nothing to mix');
  let sum = new Float32Array(0);
  let rate = 0;
  let channels = 0;
  for (const [index, load] of loaders.entries()) {
    const stem = decodeStemWav(await load());
    if (index === 0) {
      rate = stem.sampleRate;
      channels = stem.channels;
      sum = new Float32Array(stem.samples.length);
    } else if (stem.sampleRate !== rate || stem.channels !== channels) {
      throw new Error('Stems disagree on sample rate or channel count');
    }
    if (stem.samples.length > sum.length) {
      const grown = new Float32Array(stem.samples.length);
      grown.set(sum);
      sum = grown;
    }
    for (let i = 0; i < stem.samples.length; i++) sum[i] += stem.samples[i];
  }
  return encodeStemWav(sum, rate, channels, depth);
}

export interface ChannelBuffer {
  numberOfChannels: number;
  sampleRate: number;
  length: number;
  getChannelData(channel: number): Float32Array;
}

export function audioBufferToWav16(buffer: ChannelBuffer): Uint8Array {
  const channels = Math.min(2, buffer.numberOfChannels);
  const data = Array.from({ length: channels }, (_, c) => buffer.getChannelData(c));
  const interleaved = new Float32Array(buffer.length * channels);
  for (let f = 0; f < buffer.length; f++) {
    for (let c = 0; c < channels; c++) interleaved[f * channels + c] = data[c][f];
  }
  return encodeStemWav(interleaved, buffer.sampleRate, channels, 16);
}

type SampleReader = (view: DataView, at: number) => number;

function sampleReaderFor(width: number, tag: number): SampleReader {
  if (width === 4 && tag === 3) return (v, at) => v.getFloat32(at, true);
  if (width === 2) return (v, at) => v.getInt16(at, true) / 32768;
  if (width === 3) {
    return (v, at) => {
      const raw = v.getUint8(at) | (v.getUint8(at + 1) << 8) | (v.getUint8(at + 2) << 16);
      return (raw & 0x800000 ? raw - 0x1000000 : raw) / 8388608;
    };
  }
  if (width === 4) return (v, at) => v.getInt32(at, true) / 2147483648;
  if (width === 1) return (v, at) => (v.getUint8(at) - 128) / 128;
  return () => 0;
}

// Malformed input gives flat columns rather than an error: a thumbnail must never throw.
export function computeWavPeaks(bytes: Uint8Array, columns: number): PeakColumn[] {
  const count = Math.max(0, Math.floor(columns));
  const flat = () => Array.from({ length: count }, () => ({ min: 0, max: 0 }));
  const { riffWave, fmt, data } = wavLayoutOf(bytes);
  if (!riffWave || !fmt || !data) return flat();
  if (fmt.size < 16 || fmt.at + 8 + 16 > bytes.length) return flat();
  const view = viewOf(bytes);
  const channels = fmt.channels || 1;
  const width = Math.floor(fmt.bitsPerSample / 8);
  if (width === 0) return flat();
  const frameSize = width * channels;
  const frames = Math.floor(data.bytes / frameSize);
  if (frames === 0) return flat();
  // The extensible form names its samples in the sub-format, as the stem decoder reads them.
  const read = sampleReaderFor(width, fmt.subFormat ?? fmt.tag);
  const step = frames / count;
  const peaks: PeakColumn[] = [];
  for (let i = 0; i < count; i++) {
    const start = Math.floor(i * step);
    const end = Math.max(start + 1, Math.min(frames, Math.floor((i + 1) * step)));
    let min = 0;
    let max = 0;
    for (let f = start; f < end; f++) {
      for (let c = 0; c < channels; c++) {
        const s = read(view, data.offset + f * frameSize + c * width);
        if (s < min) min = s;
        if (s > max) max = s;
      }
    }
    peaks.push({ min, max });
  }
  return peaks;
}
