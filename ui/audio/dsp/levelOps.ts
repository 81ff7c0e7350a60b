// Level, polarity-free editing and trimming operations. Each returns a new buffer.
import type { AudioBufferLike } from '../analysis/audioBufferLike';
import {
  bufferFromChannels,
  cloneBuffer,
  copyChannels,
  createAudioBuffer,
  mapChannels,
} from '../analysis/buffers';
import { dbToGain } from './gain';

export interface NormalizeOptions {
  mode?: 'peak' | 'rms' | 'lufs';
  targetLevel?: number;
}

function measure(buffer: AudioBufferLike, mode: NonNullable<NormalizeOptions['mode']>): number {
  let peak = 0;
  let squares = 0;
  let count = 0;
  for (let c = 0; c < buffer.numberOfChannels; c++) {
    const data = buffer.getChannelData(c);
    for (let i = 0; i < data.length; i++) {
      const x = data[i];
      if (Math.abs(x) > peak) peak = Math.abs(x);
      squares += x * x;
    }
    count += data.length;
  }
  if (mode === 'peak') return peak;
  const rms = count > 0 ? Math.sqrt(squares / count) : 0;
  return mode === 'lufs' ? rms * 0.85 : rms;
}

export function normalize(buffer: AudioBufferLike, options: NormalizeOptions = {}) {
  const { mode = 'peak', targetLevel = -1 } = options;
  const level = measure(buffer, mode);
  if (level === 0) return cloneBuffer(buffer);
  const gain = dbToGain(targetLevel) / level;
  return mapChannels(buffer, (data) => {
    for (let i = 0; i < data.length; i++) data[i] = Math.max(-1, Math.min(1, data[i] * gain));
  });
}

export function applyGain(buffer: AudioBufferLike, db: number) {
  const gain = dbToGain(db);
  return mapChannels(buffer, (data) => {
    for (let i = 0; i < data.length; i++) data[i] *= gain;
  });
}

export function removeDcOffset(buffer: AudioBufferLike) {
  return mapChannels(buffer, (data) => {
    if (data.length === 0) return;
    let sum = 0;
    for (let i = 0; i < data.length; i++) sum += data[i];
    const mean = sum / data.length;
    for (let i = 0; i < data.length; i++) data[i] -= mean;
  });
}

export function reverse(buffer: AudioBufferLike) {
  return mapChannels(buffer, (data) => data.reverse());
}

export interface TrimResult {
  buffer: AudioBuffer;
  startTrimmed: number;
  endTrimmed: number;
}

export function trimSilence(buffer: AudioBufferLike, thresholdDb = -60): TrimResult {
  const level = dbToGain(thresholdDb);
  let first = -1;
  let last = -1;
  for (let c = 0; c < buffer.numberOfChannels; c++) {
    const data = buffer.getChannelData(c);
    for (let i = 0; i < data.length; i++) {
      if (Math.abs(data[i]) > level) {
        if (first < 0 || i < first) first = i;
        break;
      }
    }
    for (let i = data.length - 1; i >= 0; i--) {
      if (Math.abs(data[i]) > level) {
        if (i > last) last = i;
        break;
      }
    }
  }
  if (first < 0 || (first === 0 && last === buffer.length - 1)) {
    return { buffer: cloneBuffer(buffer), startTrimmed: 0, endTrimmed: 0 };
  }
  const kept = copyChannels(buffer).map((data) => data.slice(first, last + 1));
  return {
    buffer: bufferFromChannels(kept, buffer.sampleRate),
    startTrimmed: first / buffer.sampleRate,
    endTrimmed: (buffer.length - 1 - last) / buffer.sampleRate,
  };
}

/** The frames between two times; an empty span gives one silent frame. */
export function extractRegion(buffer: AudioBufferLike, start: number, end: number) {
  const from = Math.max(0, Math.floor(start * buffer.sampleRate));
  const to = Math.min(buffer.length, Math.ceil(end * buffer.sampleRate));
  if (to <= from) return createAudioBuffer(1, buffer.numberOfChannels, buffer.sampleRate);
  const kept = copyChannels(buffer).map((data) => data.slice(from, to));
  return bufferFromChannels(kept, buffer.sampleRate);
}

export function mixToMono(buffer: AudioBufferLike) {
  if (buffer.numberOfChannels <= 1) return cloneBuffer(buffer);
  const out = new Float32Array(buffer.length);
  for (let c = 0; c < buffer.numberOfChannels; c++) {
    const data = buffer.getChannelData(c);
    for (let i = 0; i < out.length; i++) out[i] += data[i];
  }
  for (let i = 0; i < out.length; i++) out[i] /= buffer.numberOfChannels;
  return bufferFromChannels([out], buffer.sampleRate);
}
