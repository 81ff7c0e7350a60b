// The OP-1 drum kit import's rule for an AIFF's rate: a rate near a standard one is taken as
// it, nonsense is repaired. Every other reader keeps the rate the file states.
import { sessionLog } from '../../core/sessionLog';

const STANDARD_RATES = [8000, 11025, 16000, 22050, 44100, 48000, 88200, 96000, 176400, 192000];
const FALLBACK_RATE = 44100;

/** Snaps a decoded rate to the nearby standard rate (within 5 %), or repairs nonsense. */
export function snapAiffSampleRate(rate: number): number {
  // A non-finite rate (an exponent of all ones) can never be played: treat it as invalid.
  if (!Number.isFinite(rate)) {
    sessionLog(
      'warn',
      `[AIF PARSER] Invalid sample rate detected: ${rate}Hz. Using fallback ${FALLBACK_RATE}Hz.`,
    );
    return FALLBACK_RATE;
  }
  for (const standard of STANDARD_RATES) {
    if (Math.abs(rate - standard) <= 0.05 * standard) return standard;
  }
  if (rate > 70000 && rate < 80000) {
    sessionLog('warn', `[AIF PARSER] Unusual sample rate ${rate}Hz detected, using 48000Hz`);
    return 48000;
  }
  if (rate > 40000 && rate < 50000) {
    sessionLog('warn', `[AIF PARSER] Unusual sample rate ${rate}Hz detected, using 44100Hz`);
    return 44100;
  }
  const magnitude = Math.abs(rate);
  if (magnitude < 8000 || magnitude > 192000) {
    sessionLog(
      'warn',
      `[AIF PARSER] Invalid sample rate detected: ${rate}Hz. Using fallback ${FALLBACK_RATE}Hz.`,
    );
    return FALLBACK_RATE;
  }
  return magnitude;
}
