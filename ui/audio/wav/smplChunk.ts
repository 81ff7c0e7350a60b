// The sampler chunk ("smpl"): unity note and the first loop, passed on unchecked.
import { type ByteSource, readAscii, toBytes, viewOf } from '../bytes';
import { walkRiffChunks } from './riffChunks';

export interface SmplChunkInfo {
  /** Unity note as stored; −1 without a "smpl" chunk. */
  midiNote: number;
  /** First loop's start and end sample offsets as stored; −1 when none. */
  loopStartFrames: number;
  loopEndFrames: number;
  hasLoopData: boolean;
}

export function readSmplChunk(source: ByteSource): SmplChunkInfo {
  const result: SmplChunkInfo = {
    midiNote: -1,
    loopStartFrames: -1,
    loopEndFrames: -1,
    hasLoopData: false,
  };
  const bytes = toBytes(source);
  if (bytes.length < 12 || readAscii(bytes, 0) !== 'RIFF') return result;
  const view = viewOf(bytes);
  for (const chunk of walkRiffChunks(bytes, 12)) {
    if (chunk.id !== 'smpl') continue;
    const d = chunk.dataOffset;
    if (d + 16 <= bytes.length) result.midiNote = view.getUint32(d + 12, true);
    if (d + 32 <= bytes.length && view.getUint32(d + 28, true) > 0 && d + 60 <= bytes.length) {
      result.loopStartFrames = view.getUint32(d + 36 + 8, true);
      result.loopEndFrames = view.getUint32(d + 36 + 12, true);
      result.hasLoopData = true;
    }
    break;
  }
  return result;
}
