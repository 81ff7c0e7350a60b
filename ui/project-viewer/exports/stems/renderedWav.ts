// Rendered audio as 16- or 24-bit PCM WAV, and the peak protection that keeps it from clipping.

export type WavBitDepth = 16 | 24;

const HEADER_BYTES = 44;
/** −0.1 dBFS: where a clipping render's peak lands after protection. */
export const PEAK_CEILING = 10 ** (-0.1 / 20);

export interface PcmChannels {
  numberOfChannels: number;
  length: number;
  sampleRate: number;
  getChannelData(channel: number): Float32Array;
}

/** The gain that brings a render's largest finite sample down to −0.1 dBFS; 1 when it fits. */
export function peakProtectionGain(buffer: PcmChannels): number {
  let peak = 0;
  for (let c = 0; c < buffer.numberOfChannels; c++) {
    const data = buffer.getChannelData(c);
    for (let i = 0; i < data.length; i++) {
      const v = Math.abs(data[i]);
      if (v > peak && Number.isFinite(v)) peak = v;
    }
  }
  return peak > 1 ? PEAK_CEILING / peak : 1;
}

function writeAscii(view: DataView, offset: number, text: string): void {
  for (let i = 0; i < text.length; i++) view.setUint8(offset + i, text.charCodeAt(i));
}

/** The canonical 44-byte PCM header. */
export function writePcmWavHeader(
  view: DataView,
  channels: number,
  sampleRate: number,
  bits: number,
  dataBytes: number,
): void {
  const blockAlign = channels * (bits / 8);
  writeAscii(view, 0, 'RIFF');
  view.setUint32(4, HEADER_BYTES - 8 + dataBytes, true);
  writeAscii(view, 8, 'WAVE');
  writeAscii(view, 12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, channels, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * blockAlign, true);
  view.setUint16(32, blockAlign, true);
  view.setUint16(34, bits, true);
  writeAscii(view, 36, 'data');
  view.setUint32(40, dataBytes, true);
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const INT16_SCALE = 32767;
const INT24_SCALE = 8388607;

function writeInt24(bytes: Uint8Array, offset: number, value: number): void {
  const v = value < 0 ? value + 0x1000000 : value;
  bytes[offset] = v & 0xff;
  bytes[offset + 1] = (v >> 8) & 0xff;
  bytes[offset + 2] = (v >> 16) & 0xff;
}

function readInt24(bytes: Uint8Array, offset: number): number {
  const v = bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16);
  return v & 0x800000 ? v - 0x1000000 : v;
}

/** Every channel interleaved, each sample times `gain`, rounded and clamped to the bit depth. */
export function encodeRenderedWav(buffer: PcmChannels, bits: WavBitDepth, gain = 1): Uint8Array {
  const channels = buffer.numberOfChannels;
  const bytesPerSample = bits / 8;
  const dataBytes = buffer.length * channels * bytesPerSample;
  const bytes = new Uint8Array(HEADER_BYTES + dataBytes);
  const view = new DataView(bytes.buffer);
  writePcmWavHeader(view, channels, buffer.sampleRate, bits, dataBytes);
  const data = Array.from({ length: channels }, (_, c) => buffer.getChannelData(c));
  let offset = HEADER_BYTES;
  for (let i = 0; i < buffer.length; i++) {
    for (let c = 0; c < channels; c++) {
      const raw = data[c][i] * gain;
      const s = Number.isFinite(raw) ? raw : 0;
      if (bits === 16) {
        view.setInt16(offset, clamp(Math.round(s * INT16_SCALE), -32768, 32767), true);
      } else {
        writeInt24(bytes, offset, clamp(Math.round(s * INT24_SCALE), -8388608, 8388607));
      }
      offset += bytesPerSample;
    }
  }
  return bytes;
}

/** Scales the PCM after the header in place; only factors in [0, 1) change anything. */
export function scaleWavPcm(wav: Uint8Array, bits: WavBitDepth, factor: number): void {
  if (!Number.isFinite(factor) || factor < 0 || factor >= 1) return;
  const view = new DataView(wav.buffer, wav.byteOffset, wav.byteLength);
  if (bits === 16) {
    for (let o = HEADER_BYTES; o + 1 < wav.length; o += 2)
      view.setInt16(o, Math.round(view.getInt16(o, true) * factor), true);
  } else {
    for (let o = HEADER_BYTES; o + 2 < wav.length; o += 3)
      writeInt24(wav, o, Math.round(readInt24(wav, o) * factor));
  }
}
