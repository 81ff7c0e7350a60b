// Float channels to the devices' sample format: interleaved 16-bit little-endian PCM.
import type { AudioBufferLike } from '../analysis/audioBufferLike';

/** Float channels to interleaved 16-bit little-endian, clamped and rounded. */
export function encodePcm16(buffer: AudioBufferLike): Uint8Array {
  const count = buffer.numberOfChannels;
  const out = new Uint8Array(buffer.length * count * 2);
  const view = new DataView(out.buffer);
  const data = Array.from({ length: count }, (_, c) => buffer.getChannelData(c));
  for (let f = 0; f < buffer.length; f++) {
    for (let c = 0; c < count; c++) {
      const s = Math.max(-1, Math.min(1, data[c][f] ?? 0));
      const v = Math.round(s < 0 ? s * 32768 : s * 32767);
      view.setInt16((f * count + c) * 2, Math.max(-32768, Math.min(32767, v)), true);
    }
  }
  return out;
}
