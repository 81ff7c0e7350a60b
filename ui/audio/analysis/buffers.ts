// Decoded-audio buffers: a real Web Audio buffer where the page has one, a plain stand-in
// elsewhere (Node tests, the stretch worker), and copies of them.
import type { AudioBufferLike } from './audioBufferLike';

/** The members of AudioBuffer that the operations use, on plain arrays. */
export class PlainAudioBuffer implements AudioBufferLike {
  constructor(
    private readonly channels: Float32Array[],
    readonly sampleRate: number,
  ) {}
  get numberOfChannels() {
    return this.channels.length;
  }
  get length() {
    return this.channels[0]?.length ?? 0;
  }
  get duration() {
    return this.length / this.sampleRate;
  }
  getChannelData(channel: number): Float32Array {
    const data = this.channels[channel];
    if (!data) throw new RangeError(`No channel ${channel}`);
    return data;
  }
  copyToChannel(source: Float32Array, channel: number, offset = 0) {
    this.getChannelData(channel).set(source.subarray(0, this.length - offset), offset);
  }
}

const hasWebAudioBuffer = () => typeof globalThis.AudioBuffer === 'function';

/** An empty buffer (at least one frame and one channel, as Web Audio requires). */
export function createAudioBuffer(
  length: number,
  channels: number,
  sampleRate: number,
): AudioBuffer {
  const frames = Math.max(1, Math.floor(length));
  const count = Math.max(1, Math.floor(channels));
  if (hasWebAudioBuffer())
    return new AudioBuffer({ length: frames, numberOfChannels: count, sampleRate });
  const data = Array.from({ length: count }, () => new Float32Array(frames));
  return new PlainAudioBuffer(data, sampleRate) as unknown as AudioBuffer;
}

/** A buffer holding copies of the given channel arrays. */
export function bufferFromChannels(
  channels: readonly Float32Array[],
  sampleRate: number,
): AudioBuffer {
  const length = channels.reduce((n, c) => Math.max(n, c.length), 0);
  const buffer = createAudioBuffer(length, channels.length, sampleRate);
  channels.forEach((data, c) => buffer.getChannelData(c).set(data.subarray(0, buffer.length)));
  return buffer;
}

/** Copies of every channel. */
export function copyChannels(buffer: AudioBufferLike): Float32Array[] {
  return Array.from({ length: buffer.numberOfChannels }, (_, c) =>
    buffer.getChannelData(c).slice(),
  );
}

export function cloneBuffer(buffer: AudioBufferLike): AudioBuffer {
  return bufferFromChannels(copyChannels(buffer), buffer.sampleRate);
}

/** A copy with `fn` applied to each channel's data in place. */
export function mapChannels(
  buffer: AudioBufferLike,
  fn: (data: Float32Array, channel: number) => void,
): AudioBuffer {
  const copy = cloneBuffer(buffer);
  for (let c = 0; c < copy.numberOfChannels; c++) fn(copy.getChannelData(c), c);
  return copy;
}

/** A real Web Audio buffer with the same content (for offline rendering). */
export function toWebAudioBuffer(buffer: AudioBufferLike): AudioBuffer {
  if (hasWebAudioBuffer() && buffer instanceof AudioBuffer) return buffer;
  return cloneBuffer(buffer);
}
