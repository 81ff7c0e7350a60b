// Rendering one sample's span at the export's rate and channel count, through the platform's
// offline renderer (its resampling and channel mixing), and a plain stand-in for Node.
import { type AudioBufferLike, toWebAudioBuffer } from '../../audio';

/** Channels of `frames` frames of `buffer` from `startSeconds`, at `rate`, `channels` wide. */
export type SegmentRenderer = (
  buffer: AudioBufferLike,
  startSeconds: number,
  frames: number,
  channels: number,
  rate: number,
) => Promise<Float32Array[]>;

export const renderWithOfflineContext: SegmentRenderer = async (
  buffer,
  startSeconds,
  frames,
  channels,
  rate,
) => {
  const context = new OfflineAudioContext(channels, Math.max(1, frames), rate);
  const source = context.createBufferSource();
  source.buffer = toWebAudioBuffer(buffer);
  source.connect(context.destination);
  source.start(0, startSeconds, frames / rate);
  const rendered = await context.startRendering();
  return Array.from({ length: rendered.numberOfChannels }, (_, c) =>
    rendered.getChannelData(c).slice(0, frames),
  );
};

/**
 * Linear-interpolating renderer for environments without Web Audio; down-mixes by averaging
 * and up-mixes by copying the first channel, as the platform does for mono and stereo.
 */
export const renderPlain: SegmentRenderer = async (
  buffer,
  startSeconds,
  frames,
  channels,
  rate,
) => {
  const source = Array.from({ length: buffer.numberOfChannels }, (_, c) =>
    buffer.getChannelData(c),
  );
  const step = buffer.sampleRate / rate;
  const start = startSeconds * buffer.sampleRate;
  const read = (data: Float32Array, position: number) => {
    const i = Math.floor(position);
    const t = position - i;
    const a = data[i] ?? 0;
    const b = data[i + 1] ?? (i + 1 < data.length ? 0 : a);
    return a + (b - a) * t;
  };
  const mono = (position: number) =>
    source.reduce((sum, data) => sum + read(data, position), 0) / source.length;
  return Array.from({ length: channels }, (_, c) => {
    const out = new Float32Array(frames);
    for (let f = 0; f < frames; f++) {
      const position = start + f * step;
      out[f] =
        channels === 1 && source.length > 1
          ? mono(position)
          : read(source[Math.min(c, source.length - 1)], position);
    }
    return out;
  });
};
