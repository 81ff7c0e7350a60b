// The audio-processing service for React: the operations with their running state.
import { useMemo, useState } from 'react';
import { type AudioBufferLike, reduceBitDepth, resampleBuffer } from '../../audio';
import type { OutputSettings } from '../state/types';
import {
  IDLE_PROCESSING,
  createAudioProcessing,
  type AudioProcessingOperations,
  type AudioProcessingState,
} from './processingService';

export function useAudioProcessing(): AudioProcessingOperations & {
  state: AudioProcessingState;
  isProcessing: boolean;
  error: string | null;
} {
  const [state, setState] = useState<AudioProcessingState>(IDLE_PROCESSING);
  const operations = useMemo(() => createAudioProcessing(setState), []);
  return { ...operations, state, isProcessing: state.isProcessing, error: state.error };
}

/** The buffer as it will sound after export under the given output settings. */
export async function previewBufferFor(
  buffer: AudioBufferLike,
  output: Pick<OutputSettings, 'sampleRate' | 'bitDepth'>,
): Promise<AudioBufferLike> {
  if (output.bitDepth === 16 && output.sampleRate === buffer.sampleRate) return buffer;
  const resampled =
    output.sampleRate !== buffer.sampleRate
      ? await resampleBuffer(buffer, output.sampleRate)
      : buffer;
  return reduceBitDepth(resampled, output.bitDepth);
}
