import { describe, expect, it } from 'vitest';
import { clickTrain, makeBuffer, seededNoise, sineTone } from '../testing/signals';
import { fluxPerFrame, onsetEnvelope } from './envelopes';
import { estimateBPM } from './tempo';
import { autoChop, detectTransients, equalChop } from './transients';

const RATE = 44100;

describe('envelopes', () => {
  it('energy is the RMS over a centred 10 ms window (checked against a direct sum)', () => {
    const x = seededNoise(3000, 7);
    const env = onsetEnvelope(x, RATE, 'energy');
    const r = Math.floor(Math.floor(RATE * 0.01) / 2);
    for (const i of [0, 5, 220, 1500, 2999]) {
      let sum = 0;
      const lo = Math.max(0, i - r);
      const hi = Math.min(x.length, i + r);
      for (let j = lo; j < hi; j++) sum += x[j] * x[j];
      expect(env[i]).toBeCloseTo(Math.sqrt(sum / (hi - lo)), 6);
    }
  });

  it('"combined" is the mean of energy and flux; an unknown name means "combined"', () => {
    const x = seededNoise(6000, 3);
    const energy = onsetEnvelope(x, RATE, 'energy');
    const flux = onsetEnvelope(x, RATE, 'spectral');
    const combined = onsetEnvelope(x, RATE, 'combined');
    expect(onsetEnvelope(x, RATE, 'fancy')).toEqual(combined);
    for (const i of [0, 700, 3000, 5999])
      expect(combined[i]).toBeCloseTo(0.5 * energy[i] + 0.5 * flux[i], 6);
    expect(flux[5999]).toBe(0); // past the last whole frame
  });

  it('flux counts only energy rises, per 512-sample hop', () => {
    const x = new Float32Array(2048 + 512 * 3);
    x.fill(0.5, 2048 + 512); // the second frame gains 512 samples of 0.25 energy each
    const flux = fluxPerFrame(x);
    expect(flux.length).toBe(3);
    expect([flux[0], flux[1]]).toEqual([0, 0]);
    expect(flux[2]).toBeCloseTo((512 * 0.25) / 512, 12); // frame 2 is the first to reach the step
  });
});

describe('detectTransients', () => {
  it('finds nothing in silence, so autoChop keeps the whole buffer as one "attack" slice', () => {
    const silent = makeBuffer([new Float32Array(RATE)]);
    expect(detectTransients(silent)).toEqual([]);
    expect(autoChop(silent)).toEqual([
      { start: 0, end: 1, transient: { time: 0, strength: 1, sampleIndex: 0, type: 'attack' } },
    ]);
  });

  it.each(['energy', 'spectral', 'combined'] as const)(
    'finds each click of a click train (%s)',
    (algorithm) => {
      const buffer = makeBuffer([clickTrain(0.5, 3)]);
      const found = detectTransients(buffer, { algorithm });
      expect(found.map((t) => Math.round(t.time * 4) / 4)).toEqual([
        0.25, 0.75, 1.25, 1.75, 2.25, 2.75,
      ]);
      expect(Math.max(...found.map((t) => t.strength))).toBe(1);
    },
  );

  it('keeps only the higher of two peaks closer than minInterval', () => {
    const x = new Float32Array(RATE);
    x.set(seededNoise(100, 5, 0.25), 10000);
    x.set(seededNoise(100, 6, 0.9), 10800); // about 18 ms later and louder
    const found = detectTransients(makeBuffer([x]), {
      algorithm: 'energy',
      refineToCrossing: false,
    });
    expect(found).toHaveLength(1);
    expect(Math.abs(found[0].sampleIndex - 10850)).toBeLessThan(300);
    const apart = detectTransients(makeBuffer([x]), {
      algorithm: 'energy',
      refineToCrossing: false,
      minInterval: 5,
      sensitivity: 1,
    });
    expect(apart).toHaveLength(2);
    expect(apart[0].type).toBe('onset');
    expect(apart[1]).toMatchObject({ strength: 1, type: 'beat' });
  });

  it('moves positions to a nearby sign change when refining', () => {
    const x = clickTrain(0.5, 1.5);
    const found = detectTransients(makeBuffer([x]));
    for (const t of found) {
      const i = t.sampleIndex;
      expect(x[i - 1] >= 0 !== x[i] >= 0).toBe(true);
    }
  });

  it('analyses the mean of the channels', () => {
    const left = clickTrain(0.5, 2);
    const right = left.map((v) => -v); // cancels to silence
    expect(detectTransients(makeBuffer([left, right]))).toEqual([]);
  });
});

describe('autoChop', () => {
  it('slices from each transient to the next, the last to the end', () => {
    const buffer = makeBuffer([clickTrain(0.5, 2)]);
    const slices = autoChop(buffer);
    expect(slices).toHaveLength(4);
    expect(slices[0].start).toBeGreaterThan(0.2); // audio before the first transient belongs to no slice
    slices.slice(0, -1).forEach((s, i) => expect(s.end).toBe(slices[i + 1].start));
    expect(slices[3].end).toBe(2);
  });
});

describe('equalChop', () => {
  const noise = makeBuffer([seededNoise(RATE, 3)]);

  it.each([
    [0, 1],
    [NaN, 1],
    [4.7, 4],
  ])('count %d gives %d slices', (count, slices) => {
    expect(equalChop(noise, count)).toHaveLength(slices);
  });

  it('gives one slice per frame for a count above the length, unmoved', () => {
    const tiny = makeBuffer([seededNoise(10, 4)]);
    const slices = equalChop(tiny, 50);
    expect(slices.map((s) => s.transient.sampleIndex)).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
  });

  it('returns no slices for an empty buffer', () => {
    expect(equalChop(makeBuffer([new Float32Array(0)]), 4)).toEqual([]);
  });

  it('moves boundaries to sign changes within 5 ms, and not when asked not to', () => {
    const samples = sineTone(50, 1); // crossings every 441 frames
    const tone = makeBuffer([samples]);
    const plain = equalChop(tone, 3, { refineToCrossing: false });
    expect(plain.map((s) => s.transient.sampleIndex)).toEqual([0, 14700, 29400]);
    const refined = equalChop(tone, 3).map((s) => s.transient.sampleIndex);
    [14700, 29400].forEach((nominal, i) => {
      const b = refined[i + 1];
      expect(b).not.toBe(nominal);
      expect(Math.abs(b - nominal)).toBeLessThanOrEqual(220);
      expect(samples[b - 1] >= 0 !== samples[b] >= 0).toBe(true);
    });
    expect(equalChop(tone, 3)[2]).toMatchObject({
      end: 1,
      transient: { strength: 1, type: 'onset' },
    });
  });

  it('does not move boundaries when slices would be shorter than the minimum', () => {
    const tone = makeBuffer([sineTone(50, 1)]);
    expect(
      equalChop(tone, 3, { minSliceDurationS: 0.33 }).map((s) => s.transient.sampleIndex),
    ).toEqual([0, 14700, 29400]);
  });
});

describe('estimateBPM', () => {
  it('gives 120 with confidence 1 for clicks 0.5 s apart', () => {
    const estimate = estimateBPM(makeBuffer([clickTrain(0.5, 8)]));
    expect(estimate).toMatchObject({ bpm: 120, confidence: 1 });
    expect(estimate.beats).toHaveLength(16);
  });

  it('gives 120 with confidence 0 for three transients', () => {
    const estimate = estimateBPM(makeBuffer([clickTrain(0.7, 2, RATE, 0.1)]));
    expect(estimate).toEqual({ bpm: 120, confidence: 0, beats: [], timeSignature: 'unknown' });
  });

  it('reads a slower pulse', () => {
    expect(estimateBPM(makeBuffer([clickTrain(0.6, 8)])).bpm).toBe(100);
  });
});
