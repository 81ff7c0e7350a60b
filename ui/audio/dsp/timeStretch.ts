// Time-stretch, pitch shift and tempo fitting of whole buffers.
import type { AudioBufferLike } from '../analysis/audioBufferLike';
import { bufferFromChannels, cloneBuffer, copyChannels } from '../analysis/buffers';
import {
  checkStretchFactor,
  planStretch,
  UNITY_TOLERANCE,
  type TimeStretchOptions,
} from './olaStretch';
import { renderAtPlaybackRate } from './offline';
import { stretchPlanar, type StretchCall } from './stretchRunner';

/** A buffer `factor` times as long; with pitch preserved (the default) the pitch stays. */
export async function timeStretch(
  buffer: AudioBufferLike,
  factor: number,
  options: TimeStretchOptions = {},
  call: StretchCall = {},
): Promise<AudioBuffer> {
  checkStretchFactor(factor);
  if (Math.abs(factor - 1) < UNITY_TOLERANCE) return cloneBuffer(buffer);
  const plan = planStretch(buffer.length, factor, options);
  if (options.preservePitch === false) {
    return renderAtPlaybackRate(buffer, 1 / factor, plan.outputLength);
  }
  const channels = await stretchPlanar(copyChannels(buffer), factor, options, call);
  const out = channels.map((c) => {
    const fitted = new Float32Array(plan.outputLength);
    fitted.set(c.subarray(0, plan.outputLength));
    return fitted;
  });
  return bufferFromChannels(out, buffer.sampleRate);
}

/** The same length with the pitch moved by `semitones`. */
export async function pitchShift(
  buffer: AudioBufferLike,
  semitones: number,
  options: TimeStretchOptions = {},
  call: StretchCall = {},
): Promise<AudioBuffer> {
  if (!Number.isFinite(semitones)) throw new Error('Semitones must be a finite number');
  const ratio = 2 ** (semitones / 12);
  const stretched = await timeStretch(buffer, ratio, { ...options, preservePitch: true }, call);
  return renderAtPlaybackRate(stretched, ratio, buffer.length);
}

/** Stretched from the source tempo (or one taken from `beats` over the length) to `targetBpm`. */
export function retime(
  buffer: AudioBufferLike,
  targetBpm: number,
  sourceBpm?: number,
  beats = 4,
  call: StretchCall = {},
) {
  const source = sourceBpm ?? (beats * 60) / buffer.duration;
  return timeStretch(
    buffer,
    source / targetBpm,
    { quality: 'balanced', preservePitch: true },
    call,
  );
}

/** Stretched to last exactly `beats` beats at `bpm`. */
export function fitToBeats(
  buffer: AudioBufferLike,
  bpm: number,
  beats: number,
  call: StretchCall = {},
) {
  return timeStretch(buffer, (beats * 60) / bpm / buffer.duration, {}, call);
}
