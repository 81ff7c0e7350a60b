// The values the screens read beside the state: counts, completion and whether a start is allowed.
import { validateAutoSamplerConfig } from './config';
import type { AutoSamplerState } from './types';

export interface AutoSamplerStatus {
  completedSamples: number;
  errorSamples: number;
  isSessionComplete: boolean;
  configValidationError: string | null;
  canStartSession: boolean;
}

export function deriveAutoSamplerStatus(state: AutoSamplerState): AutoSamplerStatus {
  let completedSamples = 0;
  let errorSamples = 0;
  for (const sample of state.recordedSamples.values()) {
    if (sample.status === 'complete') completedSamples++;
    else if (sample.status === 'error') errorSamples++;
  }
  const configValidationError = validateAutoSamplerConfig(state.config);
  return {
    completedSamples,
    errorSamples,
    isSessionComplete:
      state.recordingStatus === 'complete' && completedSamples === state.totalNotes,
    configValidationError,
    canStartSession: !state.isRecording && configValidationError === null,
  };
}
