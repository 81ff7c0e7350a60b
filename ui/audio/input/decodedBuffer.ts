// Decoded audio as the buffer the page plays and edits (a plain stand-in outside a page).
import { bufferFromChannels } from '../analysis/buffers';
import type { DecodedAudio } from './decode';

export function decodedToBuffer(
  decoded: Pick<DecodedAudio, 'channels' | 'sampleRate'>,
): AudioBuffer {
  return bufferFromChannels(decoded.channels, decoded.sampleRate);
}
