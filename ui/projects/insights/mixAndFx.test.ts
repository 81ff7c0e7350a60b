import './testing/londonClock';
import { describe, expect, it } from 'vitest';
import {
  computeFxFingerprint,
  computeMixShape,
  computeYearTopEffect,
  findDeadZones,
  fxFingerprintReadout,
  mixShapeReadout,
  quantile,
} from './mixAndFx';
import { londonTime } from './testing/londonClock';
import { decoded } from './testing/modelFixtures';

// Settings parameters: faders 0, 12, 24, 36 and sends 5, 17, 29, 41 for groups a–d.
describe('FX fingerprint', () => {
  it('counts projects per effect type and the effect behind each group send', () => {
    const fingerprint = computeFxFingerprint([
      decoded('1', { effectType: 2, params: { 5: 0.5 } }),
      decoded('2', { effectType: 2, params: { 5: 0.25, 17: 0.4 } }),
      decoded('3', { effectType: 1, params: { 17: 3 } }), // clamped to 1
      decoded('4', { effectType: 0, params: { 17: 0.2 } }), // bus off: not counted
      decoded('5', { effectType: 9 }),
      decoded('6', { params: { 29: Number.NaN } }),
    ]);
    expect(fingerprint.totalProjects).toBe(3);
    expect(fingerprint.byType.slice(0, 3)).toEqual([
      { effectType: 2, name: 'Reverb', projectCount: 2, share: 2 / 3 },
      { effectType: 1, name: 'Delay', projectCount: 1, share: 1 / 3 },
      { effectType: 0, name: 'Off', projectCount: 0, share: 0 },
    ]);
    expect(fingerprint.byType).toHaveLength(8);
    expect(fingerprint.byGroup).toEqual([
      { group: 'a', averageSend: 0.375, topEffectType: 2, topEffectName: 'Reverb' },
      // Reverb and Delay tie on group b: the first seen wins.
      { group: 'b', averageSend: (0.4 + 1 + 0.2) / 3, topEffectType: 2, topEffectName: 'Reverb' },
      { group: 'c', averageSend: 0, topEffectType: null, topEffectName: 'None' },
      { group: 'd', averageSend: 0, topEffectType: null, topEffectName: 'None' },
    ]);
  });

  it.each([
    [
      [1, 1, 1],
      'Your FX fingerprint is still forming. A few more projects and a signature will surface.',
    ],
    [[1, 1, 1, 1, 2], 'Delay is on 80% of your work. You think in echoes and ride the tail.'],
    [
      [4, 4, 4, 5, 5],
      'Chorus shows up in 60% of your work. You like the wide-and-watery, eighties-leaning movement.',
    ],
    [
      [7, 7, 7, 7, 7, 6],
      'Phaser threads through 83% of your projects. You trust the swirl, classic psych-rock to dub disco.',
    ],
  ])('reads effect types %j', (types, text) => {
    const fingerprint = computeFxFingerprint(
      types.map((t, i) => decoded(String(i), { effectType: t })),
    );
    expect(fxFingerprintReadout(fingerprint)).toBe(text);
  });

  it('names an artist in the reverb and distortion readouts', () => {
    const read = (t: number) =>
      fxFingerprintReadout(
        computeFxFingerprint([1, 2, 3, 4, 5].map((i) => decoded(String(i), { effectType: t }))),
      );
    expect(read(2)).toMatch(
      /^Reverb sits on 100% of your projects\. You build space, dub-system school, .+\.$/,
    );
    expect(read(3)).toMatch(
      /^Distortion runs through 100% of your projects\. You push everything into the red, .+ mode\.$/,
    );
  });
});

describe('year top effect', () => {
  const items = [
    {
      modifiedAt: londonTime('2026-01-01T00:30:00Z'),
      project: decoded('a', { effectType: 3 }).project,
    },
    {
      modifiedAt: londonTime('2026-06-01T12:00:00Z'),
      project: decoded('b', { effectType: 5 }).project,
    },
    {
      modifiedAt: londonTime('2026-07-01T12:00:00Z'),
      project: decoded('c', { effectType: 5 }).project,
    },
    {
      modifiedAt: londonTime('2025-12-31T23:30:00Z'),
      project: decoded('d', { effectType: 3 }).project,
    },
    { modifiedAt: londonTime('2026-08-01T12:00:00Z'), project: decoded('e').project },
  ];

  it('counts only projects modified in the local year', () => {
    expect(computeYearTopEffect(items, 2026)).toEqual({
      effectType: 5,
      name: 'Filter',
      projectCount: 2,
      share: 2 / 3,
      copy: 'Filter sweeps shaped 67% of your year. Living on the cut-off.',
    });
    // Over everything Distortion and Filter tie at two; Distortion was seen first.
    expect(computeYearTopEffect(items, null)?.name).toBe('Distortion');
    expect(computeYearTopEffect(items, 2024)).toBeNull();
  });
});

describe('mix shape', () => {
  it('takes medians and an interpolated interquartile range per group', () => {
    const faders = [0.8, 0.1, 0.4, 0.2];
    const shape = computeMixShape(
      faders.map((f, i) => decoded(String(i), { params: { 0: f, 5: i === 0 ? 2 : 0.1, 12: -1 } })),
    );
    const a = shape.groups[0];
    expect(a.faderMedian).toBeCloseTo(0.3);
    // Sorted 0.1 0.2 0.4 0.8: 25th at position 0.75 -> 0.175, 75th at 2.25 -> 0.5.
    expect(a.faderIqr).toBeCloseTo(0.325);
    expect(a.sendMedian).toBeCloseTo(0.1);
    expect(a.sampleSize).toBe(4);
    // Negative faders are left out rather than counted as silence.
    expect(shape.groups[1]).toMatchObject({ faderMedian: 0, sampleSize: 0 });
    expect(shape.totalProjects).toBe(4);
    expect(quantile([5], 0.25)).toBe(5);
  });

  const eight = (faders: [number, number, number, number]) =>
    computeMixShape(
      Array.from({ length: 8 }, (_, i) =>
        decoded(String(i), {
          params: { 0: faders[0], 12: faders[1], 24: faders[2], 36: faders[3] },
        }),
      ),
    );

  it.each([
    [
      [0.7, 0.7, 0.7, 0.7],
      'Even-handed mixer. No group dominates, the four buses sit close together.',
    ],
    [
      [0.9, 0.5, 0.2, 0.6],
      'Group A is your foundation, kicks and weight live there. Group C sits back, holds the texture.',
    ],
    // B and D tie at the bottom; the stable order leaves D last.
    [
      [0.5, 0.3, 0.9, 0.3],
      'Group C drives the front of your mix. Group D sits back, more wallpaper than weight.',
    ],
  ] as const)('reads faders %j', (faders, text) => {
    expect(mixShapeReadout(eight([...faders] as [number, number, number, number]))).toBe(text);
  });

  it('waits for eight projects', () => {
    expect(mixShapeReadout(computeMixShape([decoded('1', { params: { 0: 1 } })]))).toMatch(
      /^Your mix shape is still settling\./,
    );
  });
});

describe('dead zones', () => {
  it('reports the group pairs that never share a project, in pair order', () => {
    const zones = findDeadZones([
      decoded('1', { pads: { a: [1], b: [2] } }),
      decoded('2', { pads: { a: [1], c: [0, 3] } }),
      decoded('3', { pads: { d: [4], b: [0] } }),
    ]);
    expect(zones).toEqual([
      { pair: ['a', 'd'], separateProjects: 3 },
      { pair: ['b', 'c'], separateProjects: 2 },
      { pair: ['b', 'd'], separateProjects: 2 },
      { pair: ['c', 'd'], separateProjects: 2 },
    ]);
  });
});
