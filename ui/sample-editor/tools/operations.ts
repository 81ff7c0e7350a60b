// The buffer operations the tools panel offers, described as data so that one sample or the
// whole list can run them, and the loop that runs one over every sample.
import { type AudioBufferLike, FADE_CURVE_LABELS, type FadeCurve, type EqBand } from '../../audio';
import type { AudioProcessingOperations, OperationResult } from '../dsp/processingService';

export type ToolOperation =
  | { kind: 'normalize'; mode: 'peak' | 'rms'; level: number }
  | { kind: 'fadeIn' | 'fadeOut'; seconds: number; curve: FadeCurve }
  | { kind: 'reverse' }
  | { kind: 'eq'; bands: EqBand[] }
  | { kind: 'compressor'; threshold: number; ratio: number }
  | { kind: 'gate'; threshold: number }
  | { kind: 'trimSilence' }
  | { kind: 'warmth' }
  | { kind: 'noise' }
  | { kind: 'stretch'; factor: number };

/** Operations whose result has a new length, so the end marker follows it. */
export const changesLength = (op: ToolOperation) =>
  op.kind === 'trimSilence' || op.kind === 'stretch';

const BAND_NAMES: Record<string, string> = {
  lowshelf: 'Low Shelf',
  peaking: 'Mid Peak',
  highshelf: 'High Shelf',
};

export function operationName(op: ToolOperation): string {
  switch (op.kind) {
    case 'normalize':
      return 'Normalize';
    case 'fadeIn':
      return 'Fade In';
    case 'fadeOut':
      return 'Fade Out';
    case 'reverse':
      return 'Reverse';
    case 'eq':
      return 'EQ';
    case 'compressor':
      return 'Compressor';
    case 'gate':
      return 'Gate';
    case 'trimSilence':
      return 'Trim Silence';
    case 'warmth':
      return 'Add Warmth';
    case 'noise':
      return 'Reduce Noise';
    case 'stretch':
      return 'Time Stretch';
  }
}

export function operationDetails(op: ToolOperation): string {
  switch (op.kind) {
    case 'normalize':
      return `${op.mode === 'peak' ? 'Peak' : 'RMS'} to ${op.level.toFixed(1)} dB`;
    case 'fadeIn':
    case 'fadeOut':
      return `${op.seconds}s, ${FADE_CURVE_LABELS[op.curve]}`;
    case 'eq':
      return op.bands
        .map((b) => `${BAND_NAMES[b.type] ?? b.type} ${b.gain > 0 ? '+' : ''}${b.gain} dB`)
        .join(', ');
    case 'compressor':
      return `${op.threshold} dB, ${op.ratio}:1`;
    case 'gate':
      return `${op.threshold} dB`;
    case 'stretch':
      return `${op.factor.toFixed(2)}x`;
    default:
      return '';
  }
}

export function runOperation(
  ops: AudioProcessingOperations,
  buffer: AudioBufferLike,
  op: ToolOperation,
): Promise<OperationResult<AudioBufferLike>> {
  switch (op.kind) {
    case 'normalize':
      return ops.normalize(buffer, { mode: op.mode, targetLevel: op.level });
    case 'fadeIn':
      return ops.fadeIn(buffer, op.seconds, op.curve);
    case 'fadeOut':
      return ops.fadeOut(buffer, op.seconds, op.curve);
    case 'reverse':
      return ops.reverse(buffer);
    case 'eq':
      return ops.applyEQ(buffer, op.bands);
    case 'compressor':
      return ops.compress(buffer, { threshold: op.threshold, ratio: op.ratio });
    case 'gate':
      return ops.gate(buffer, { threshold: op.threshold });
    case 'trimSilence':
      return ops.trimSilence(buffer, -60);
    case 'warmth':
      return ops.saturate(buffer, 0.3);
    case 'noise':
      return ops.reduceNoise(buffer);
    case 'stretch':
      return ops.timeStretch(buffer, op.factor, { quality: 'balanced' });
  }
}

export interface BatchItem {
  index: number;
  name: string;
  buffer: AudioBufferLike | null | undefined;
}

/** Runs `op` on every sample with a buffer in turn; a failure is counted and the next goes on. */
export async function runBatch(input: {
  items: readonly BatchItem[];
  run(buffer: AudioBufferLike): Promise<OperationResult<AudioBufferLike>>;
  write(index: number, result: AudioBufferLike): void;
  onProgress?(position: number, total: number, name: string): void;
}): Promise<{ processed: number; failed: number; total: number }> {
  const items = input.items.filter((i) => i.buffer);
  let processed = 0;
  let failed = 0;
  for (let i = 0; i < items.length; i++) {
    input.onProgress?.(i + 1, items.length, items[i].name);
    try {
      const outcome = await input.run(items[i].buffer as AudioBufferLike);
      if (outcome.success) {
        input.write(items[i].index, outcome.result);
        processed++;
      } else failed++;
    } catch {
      failed++;
    }
  }
  return { processed, failed, total: items.length };
}
