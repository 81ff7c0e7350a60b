// Decoded audio as the buffer the page plays and edits (a plain stand-in outside a page), and a
// buffer at another rate by the audio input's resampler, `resampledLength` frames long.
import type { AudioBufferLike } from '../analysis/audioBufferLike';
import { bufferFromChannels } from '../analysis/buffers';
import type { DecodedAudio } from './decode';
import { type AudioInputPlatform, pagePlatform } from './platform';

export function decodedToBuffer(
  decoded: Pick<DecodedAudio, 'channels' | 'sampleRate'>,
): AudioBuffer {
  return bufferFromChannels(decoded.channels, decoded.sampleRate);
}

export async function resampleBufferTo(
  buffer: AudioBufferLike,
  sampleRate: number,
  platform: AudioInputPlatform = pagePlatform,
): Promise<AudioBuffer> {
  const channels = Array.from({ length: buffer.numberOfChannels }, (_, c) =>
    buffer.getChannelData(c),
  );
  const resampled =
    sampleRate === buffer.sampleRate
      ? channels.map((c) => c.slice())
      : await platform.resample(channels, buffer.sampleRate, sampleRate);
  return bufferFromChannels(resampled, sampleRate);
}
