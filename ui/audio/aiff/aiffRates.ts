// The OP-1 drum kit import's rule for an AIFF's rate: a playable rate is kept as the file states
// it (46,875 Hz, the devices' own rate, stays 46,875), nonsense is repaired to 44,100 Hz.
import { sessionLog } from '../../core/diagnostics/sessionLog';

const FALLBACK_RATE = 44100;
const LOWEST_RATE = 8000;
const HIGHEST_RATE = 192000;

/** The stated rate when it can be played, else 44,100 Hz with a warning in the log. */
export function playableAiffSampleRate(rate: number): number {
  const magnitude = Math.abs(rate);
  // A non-finite rate (an exponent of all ones) can never be played.
  if (!Number.isFinite(rate) || magnitude < LOWEST_RATE || magnitude > HIGHEST_RATE) {
    sessionLog(
      'warn',
      `[AIF PARSER] Invalid sample rate detected: ${rate}Hz. Using fallback ${FALLBACK_RATE}Hz.`,
    );
    return FALLBACK_RATE;
  }
  return magnitude;
}
