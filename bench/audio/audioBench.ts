// Times the three analyses whose cost grows with the input against their budgets:
// onsets over 5 minutes of mono, loop points over 30 seconds of stereo, and pitch.
import { detectLoopPoints } from '../../ui/audio/analysis/loopPoints';
import { detectPitch } from '../../ui/audio/analysis/pitch';
import { detectTransients } from '../../ui/audio/analysis/transients';
import { clickTrain, makeBuffer, seededNoise, sineTone } from '../../ui/audio/testing/signals';
import { labelled } from '../machine.mjs';

const RATE = 44100;
const RUNS = 5;

interface Case {
  name: string;
  budgetMs: number;
  run: () => unknown;
}

function mixed(seconds: number, seed: number): Float32Array {
  const out = clickTrain(0.5, seconds, RATE);
  const noise = seededNoise(out.length, seed, 0.05);
  const tone = sineTone(110, seconds, RATE, 0.3);
  for (let i = 0; i < out.length; i++) out[i] += noise[i] + tone[i];
  return out;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

export function runAudioBench(): boolean {
  const fiveMinutesMono = makeBuffer([mixed(300, 1)]);
  const thirtySecondsStereo = makeBuffer([mixed(30, 2), mixed(30, 3)]);
  const pitched = makeBuffer([sineTone(440, 5, RATE)]);
  const cases: Case[] = [
    {
      name: 'detectTransients, 5 min mono',
      budgetMs: 500,
      run: () => detectTransients(fiveMinutesMono),
    },
    {
      name: 'detectLoopPoints, 30 s stereo',
      budgetMs: 300,
      run: () => detectLoopPoints(thirtySecondsStereo),
    },
    {
      name: 'detectPitch, 5 s mono',
      budgetMs: 100,
      run: () => detectPitch(pitched),
    },
  ];

  let withinBudget = true;
  for (const c of cases) {
    c.run(); // warm-up
    const times: number[] = [];
    for (let i = 0; i < RUNS; i++) {
      const start = performance.now();
      c.run();
      times.push(performance.now() - start);
    }
    const ms = median(times);
    const ratio = ms / c.budgetMs;
    if (ratio > 1) withinBudget = false;
    console.log(
      labelled(
        `${c.name.padEnd(32)} ${ms.toFixed(1).padStart(8)} ms  budget ${String(c.budgetMs).padStart(4)} ms  ratio ${ratio.toFixed(2)}${ratio > 1 ? '  OVER BUDGET' : ''}`,
      ),
    );
  }
  return withinBudget;
}
