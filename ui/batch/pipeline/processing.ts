// The processing chain one item goes through, in a fixed order, with a progress point before
// each step that runs. The item's markers are not applied: the whole source is processed.
import {
  type AudioBufferLike,
  resampleBufferTo,
  fadeIn,
  fadeOut,
  normalize,
  pitchShift,
  removeDcOffset,
  reverse,
  trimSilence,
} from '../../audio';
import type { BatchSettings } from '../state/types';
import { mixDownToMono } from './shaping';

export type ProgressCallback = (progress: number) => void;

interface Step {
  progress: number;
  when: (buffer: AudioBufferLike, s: BatchSettings) => boolean;
  run: (buffer: AudioBufferLike, s: BatchSettings) => AudioBufferLike | Promise<AudioBufferLike>;
}

const STEPS: readonly Step[] = [
  {
    progress: 15,
    when: (b, s) => b.sampleRate !== s.sampleRate,
    // The audio input's resampler: the platform's windowed-sinc one, round(frames × rate ÷
    // source rate) frames long.
    run: (b, s) => resampleBufferTo(b, s.sampleRate),
  },
  {
    progress: 25,
    when: (b, s) => s.channels === 'mono' && b.numberOfChannels > 1,
    run: (b, s) => mixDownToMono(b, s.monoMode),
  },
  { progress: 30, when: (_b, s) => s.removeDcOffset, run: (b) => removeDcOffset(b) },
  {
    progress: 40,
    when: (_b, s) => s.trimSilence,
    run: (b, s) => trimSilence(b, s.silenceThreshold).buffer,
  },
  {
    progress: 50,
    when: (_b, s) => s.normalize,
    run: (b, s) => normalize(b, { mode: s.normalizeMode, targetLevel: s.normalizeLevel }),
  },
  { progress: 60, when: (_b, s) => s.pitchShift !== 0, run: (b, s) => pitchShift(b, s.pitchShift) },
  { progress: 70, when: (_b, s) => s.reverseAudio, run: (b) => reverse(b) },
  {
    progress: 75,
    when: (_b, s) => s.fadeIn && s.fadeInDuration > 0,
    run: (b, s) => fadeIn(b, s.fadeInDuration, s.fadeInCurve),
  },
  {
    progress: 80,
    when: (_b, s) => s.fadeOut && s.fadeOutDuration > 0,
    run: (b, s) => fadeOut(b, s.fadeOutDuration, s.fadeOutCurve),
  },
];

export async function applyBatchProcessing<B extends AudioBufferLike>(
  buffer: B,
  settings: BatchSettings,
  onProgress?: ProgressCallback,
): Promise<B | AudioBufferLike> {
  let current: AudioBufferLike = buffer;
  for (const step of STEPS) {
    if (!step.when(current, settings)) continue;
    onProgress?.(step.progress);
    current = await step.run(current, settings);
  }
  return current;
}
