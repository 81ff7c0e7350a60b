// Test support: decodes integer PCM WAVs into buffers the way the audio context would (at the
// file's own rate), so loaders and caches run in Node without Web Audio.
import { bufferFromChannels } from '../analysis/buffers';
import { extractWavPcm, parseWavFile } from '../wav/wavHeader';

export async function decodePcmWav(bytes: Uint8Array): Promise<AudioBuffer> {
  const header = parseWavFile(bytes);
  if (!header) throw new Error('Unable to decode audio data');
  const pcm = extractWavPcm(bytes, header);
  if (!pcm) throw new Error('Unable to decode audio data');
  const width = header.bitsPerSample / 8;
  const frames = Math.floor(pcm.length / width / header.channels);
  const channels = Array.from({ length: header.channels }, () => new Float32Array(frames));
  for (let f = 0; f < frames; f++) {
    for (let c = 0; c < header.channels; c++) {
      const at = (f * header.channels + c) * width;
      let value: number;
      if (width === 2) value = ((pcm[at] | (pcm[at + 1] << 8)) << 16) >> 16;
      else value = ((pcm[at] | (pcm[at + 1] << 8) | (pcm[at + 2] << 16)) << 8) >> 8;
      channels[c][f] = value / (width === 2 ? 32768 : 8388608);
    }
  }
  return bufferFromChannels(channels, header.sampleRate);
}

/** 16-bit little-endian PCM of the given values (−1…1). */
export function pcm16(values: ArrayLike<number>): Uint8Array {
  const bytes = new Uint8Array(values.length * 2);
  const view = new DataView(bytes.buffer);
  for (let i = 0; i < values.length; i++)
    view.setInt16(i * 2, Math.round(Math.max(-1, Math.min(1, values[i])) * 32767), true);
  return bytes;
}
