// The refusal text shared by the WAV and AIFF readers for a rate no audio engine plays.
import { MAX_AUDIO_SAMPLE_RATE, MIN_AUDIO_SAMPLE_RATE } from '../../audio';

export function unsupportedRateText(rate: number): string {
  return `a sample rate of ${rate} Hz (${MIN_AUDIO_SAMPLE_RATE} to ${MAX_AUDIO_SAMPLE_RATE} Hz supported)`;
}
