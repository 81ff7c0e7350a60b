// The WAV payload rule every reader of a backup sound and every writer of its size shares: the
// raw PCM is the first "data" chunk of a RIFF file (cut at the end of the file), else the bytes
// whole, with the channels and rate of its "fmt " chunk when it has one.
import { walkRiffChunks } from '../../audio';

const readU16 = (b: Uint8Array, o: number) => b[o] | (b[o + 1] << 8);
const readU32 = (b: Uint8Array, o: number) =>
  (b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (b[o + 3] << 24)) >>> 0;

export interface SoundPayload {
  pcm: Uint8Array;
  /** Channels and rate from the WAV's "fmt " chunk, when it is a WAV. */
  format?: { channels: number; samplerate: number };
}

/** Raw PCM of a sound member: the first "data" chunk of a RIFF file, else the bytes whole. */
export function soundPayload(bytes: Uint8Array): SoundPayload {
  if (bytes.length < 12 || new TextDecoder().decode(bytes.subarray(0, 4)) !== 'RIFF')
    return { pcm: bytes };
  let format: SoundPayload['format'];
  for (const chunk of walkRiffChunks(bytes, 12)) {
    if (chunk.id === 'fmt ' && chunk.dataOffset + 8 <= bytes.length) {
      format = {
        channels: readU16(bytes, chunk.dataOffset + 2),
        samplerate: readU32(bytes, chunk.dataOffset + 4),
      };
    }
    if (chunk.id === 'data') {
      const end = Math.min(bytes.length, chunk.dataOffset + chunk.size);
      return { pcm: bytes.slice(chunk.dataOffset, end), format };
    }
  }
  return { pcm: bytes, format };
}
