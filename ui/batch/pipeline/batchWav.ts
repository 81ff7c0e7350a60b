// The batch's own plain PCM WAV writer. Its rounding (x × 32767, halves up, for both signs) is
// not the file manager's 16-bit encoder's, so the two are kept apart on purpose.
import { type AudioBufferLike, reduceBitDepth, type ReducedBitDepth } from '../../audio';

const roundHalfUp = (x: number) => Math.floor(x + 0.5);

export function writePcmWav(buffer: AudioBufferLike, bits: 16 | 24): Uint8Array {
  const channels = buffer.numberOfChannels;
  const bytes = bits / 8;
  const blockAlign = channels * bytes;
  const dataSize = buffer.length * blockAlign;
  const out = new Uint8Array(44 + dataSize);
  const view = new DataView(out.buffer);
  const ascii = (offset: number, text: string) => {
    for (let i = 0; i < text.length; i++) out[offset + i] = text.charCodeAt(i);
  };
  ascii(0, 'RIFF');
  view.setUint32(4, 36 + dataSize, true);
  ascii(8, 'WAVE');
  ascii(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, channels, true);
  view.setUint32(24, buffer.sampleRate, true);
  view.setUint32(28, buffer.sampleRate * blockAlign, true);
  view.setUint16(32, blockAlign, true);
  view.setUint16(34, bits, true);
  ascii(36, 'data');
  view.setUint32(40, dataSize, true);
  const data = Array.from({ length: channels }, (_, c) => buffer.getChannelData(c));
  let offset = 44;
  for (let f = 0; f < buffer.length; f++) {
    for (let c = 0; c < channels; c++) {
      const x = data[c][f];
      if (bits === 16) {
        const v = Math.max(-32768, Math.min(32767, roundHalfUp(x * 32767)));
        view.setInt16(offset, v, true);
      } else {
        const v = Math.max(-8388608, Math.min(8388607, roundHalfUp(x * 8388607)));
        const u = v < 0 ? v + 0x1000000 : v;
        out[offset] = u & 0xff;
        out[offset + 1] = (u >> 8) & 0xff;
        out[offset + 2] = (u >> 16) & 0xff;
      }
      offset += bytes;
    }
  }
  return out;
}

/** Requantised to the chosen depth, then stored as 16-bit (depths up to 16) or 24-bit samples. */
export async function encodeBatchWav(
  buffer: AudioBufferLike,
  bitDepth: number,
  random?: () => number,
): Promise<Uint8Array> {
  const reduced = reduceBitDepth(buffer, bitDepth as ReducedBitDepth, random);
  return writePcmWav(reduced, [8, 10, 12, 16].includes(bitDepth) ? 16 : 24);
}
