// Tempo and metre estimation from the intervals between transients.
import type { AudioBufferLike } from './audioBufferLike';
import { type TransientOptions, detectTransients } from './transients';

export interface BpmEstimate {
  bpm: number;
  confidence: number;
  beats: number[];
  timeSignature: '4/4' | '3/4' | 'unknown';
}

const LOWEST_BPM = 60;
const BIN_COUNT = 140;

function guessMetre(times: number[], bpm: number): BpmEstimate['timeSignature'] {
  const beat = 60 / bpm;
  let fours = 0;
  let threes = 0;
  for (const t of times) {
    const position = t / beat;
    const inFour = position % 4;
    const inThree = position % 3;
    if (inFour < 0.2 || inFour > 3.8) fours++;
    if (inThree < 0.2 || inThree > 2.8) threes++;
  }
  if (fours > 1.2 * threes) return '4/4';
  if (threes > 1.2 * fours) return '3/4';
  return 'unknown';
}

export function estimateBPM(
  buffer: AudioBufferLike,
  options: Partial<TransientOptions> = {},
): BpmEstimate {
  const transients = detectTransients(buffer, {
    ...options,
    sensitivity: Math.max(options.sensitivity ?? 0.5, 0.6),
  });
  if (transients.length < 4)
    return { bpm: 120, confidence: 0, beats: [], timeSignature: 'unknown' };

  const intervals: number[] = [];
  for (let i = 1; i < transients.length; i++) {
    // From frame positions, so evenly spaced onsets give exactly equal intervals.
    const interval =
      (transients[i].sampleIndex - transients[i - 1].sampleIndex) / buffer.sampleRate;
    if (interval > 0.1 && interval < 2) intervals.push(interval);
  }
  if (intervals.length < 3) {
    return {
      bpm: 120,
      confidence: 0,
      beats: transients.map((t) => t.time),
      timeSignature: 'unknown',
    };
  }

  const bins = new Array<number>(BIN_COUNT).fill(0);
  for (const interval of intervals) {
    const tempo = 60 / interval;
    for (const vote of [tempo, tempo * 2, tempo / 2]) {
      const bin = Math.floor(vote - LOWEST_BPM);
      if (bin >= 0 && bin < BIN_COUNT) bins[bin]++;
    }
  }

  const sorted = [...intervals].sort((a, b) => a - b);
  const medianTempo = 60 / sorted[Math.floor(sorted.length / 2)];
  const highest = Math.max(...bins);
  let winner = -1;
  for (let k = 0; k < BIN_COUNT; k++) {
    if (bins[k] !== highest) continue;
    if (
      winner < 0 ||
      Math.abs(LOWEST_BPM + k - medianTempo) < Math.abs(LOWEST_BPM + winner - medianTempo)
    ) {
      winner = k;
    }
  }

  const bpm = LOWEST_BPM + winner;
  const confidence = Math.min(1, highest / intervals.length);
  const timeSignature =
    confidence > 0.5
      ? guessMetre(
          transients.map((t) => t.time),
          bpm,
        )
      : 'unknown';
  return {
    bpm: Math.round(bpm),
    confidence,
    beats: transients.filter((t) => t.type === 'beat').map((t) => t.time),
    timeSignature,
  };
}
