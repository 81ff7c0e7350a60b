// Fitting sources to the devices' 40-second limit, and mixing several channels down to one.
import { type AudioBufferLike, bufferFromChannels } from '../../audio';

export const BATCH_MAX_SAMPLE_SECONDS = 40;

const channelsOf = (buffer: AudioBufferLike) =>
  Array.from({ length: buffer.numberOfChannels }, (_, c) => buffer.getChannelData(c));

/** The first `limit` seconds; a buffer that already fits comes back as it is. */
export function trimToDuration<B extends AudioBufferLike>(
  buffer: B,
  limit = BATCH_MAX_SAMPLE_SECONDS,
): B | AudioBuffer {
  if (buffer.duration <= limit) return buffer;
  const frames = Math.floor(limit * buffer.sampleRate);
  return bufferFromChannels(
    channelsOf(buffer).map((data) => data.subarray(0, frames)),
    buffer.sampleRate,
  );
}

/** Consecutive pieces of `seconds` each; the last one may be shorter. */
export function splitIntoChunks(
  buffer: AudioBufferLike,
  seconds = BATCH_MAX_SAMPLE_SECONDS,
): AudioBuffer[] {
  const chunk = Math.floor(seconds * buffer.sampleRate);
  if (chunk <= 0 || buffer.length === 0) return [];
  const count = Math.ceil(buffer.length / chunk);
  const channels = channelsOf(buffer);
  return Array.from({ length: count }, (_, i) =>
    bufferFromChannels(
      channels.map((data) => data.subarray(i * chunk, Math.min((i + 1) * chunk, buffer.length))),
      buffer.sampleRate,
    ),
  );
}

/** Twice the speed at the same rate: half the frames, one octave up (pairs are averaged). */
function doubleSpeed(buffer: AudioBufferLike): AudioBuffer {
  const frames = Math.floor(buffer.length / 2);
  const channels = channelsOf(buffer).map((data) => {
    const out = new Float32Array(frames);
    for (let i = 0; i < frames; i++) out[i] = (data[2 * i] + data[2 * i + 1]) / 2;
    return out;
  });
  return bufferFromChannels(channels, buffer.sampleRate);
}

/** Pitching up raises a source by at most this many octaves (24 semitones). */
export const PITCH_UP_MAX_OCTAVES = 2;

/**
 * The octaves a source of `seconds` is raised to fit the limit (0 when it fits already), or
 * null when even the most it is raised leaves it too long: pitching up is then no answer.
 */
export function pitchUpOctaves(seconds: number, limit = BATCH_MAX_SAMPLE_SECONDS): number | null {
  for (let octaves = 0; octaves <= PITCH_UP_MAX_OCTAVES; octaves++)
    if (seconds / 2 ** octaves <= limit) return octaves;
  return null;
}

/** Octave steps up (at most two) until the source fits the limit. */
export function pitchUpUntilFits<B extends AudioBufferLike>(
  buffer: B,
  limit = BATCH_MAX_SAMPLE_SECONDS,
): B | AudioBuffer {
  let current: B | AudioBuffer = buffer;
  for (let octaves = 0; current.duration > limit && octaves < PITCH_UP_MAX_OCTAVES; octaves++) {
    current = doubleSpeed(current);
  }
  return current;
}

export type MonoMode = 'sum' | 'left' | 'right';

export function mixDownToMono(buffer: AudioBufferLike, mode: MonoMode | string): AudioBuffer {
  const channels = channelsOf(buffer);
  if (channels.length === 1) return bufferFromChannels([channels[0]], buffer.sampleRate);
  if (mode === 'left') return bufferFromChannels([channels[0]], buffer.sampleRate);
  if (mode === 'right') return bufferFromChannels([channels[1]], buffer.sampleRate);
  const out = new Float32Array(buffer.length);
  for (let i = 0; i < out.length; i++) {
    let sum = 0;
    for (const data of channels) sum += data[i];
    out[i] = sum / channels.length;
  }
  return bufferFromChannels([out], buffer.sampleRate);
}
