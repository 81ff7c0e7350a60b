import './testing/londonClock';
import { describe, expect, it } from 'vitest';
import {
  computePersonalityDimensions,
  computeProducerPersonality,
  findTightestBeat,
  hasEnoughForPersonality,
  lockScore,
  tightestBeatReadout,
} from './personality';
import { londonTime } from './testing/londonClock';
import { decoded, model } from './testing/modelFixtures';

describe('beat lock', () => {
  it.each([
    [[0, 12], 0.5],
    [[0, 24, 48], 1],
    [[6, 30], 0.5],
    [[18, 3], 1 - (0.5 + 0.25) / 2],
  ])('notes at ticks %j lock to %d', (ticks, score) => {
    expect(lockScore(model({ noteTicks: ticks }))).toBeCloseTo(score);
  });

  it('has no score without notes and picks the tightest, more notes breaking a tie', () => {
    expect(lockScore(model())).toBeNull();
    const items = [
      { ...decoded('loose', { noteTicks: [12] }), name: 'Loose' },
      { ...decoded('two', { noteTicks: [0, 24] }), name: 'Two' },
      { ...decoded('three', { noteTicks: [0, 24, 48] }), name: 'Three' },
      { ...decoded('empty'), name: 'Empty' },
    ];
    expect(findTightestBeat(items)).toMatchObject({
      projectId: 'three',
      lockScore: 1,
      noteCount: 3,
    });
    expect(findTightestBeat([items[3]])).toBeNull();
  });

  it('reads the modification date the British way', () => {
    const beat = {
      projectId: 'x',
      projectName: 'X',
      lockScore: 0.876,
      noteCount: 4,
      // 23:30 UTC on 2 July is 00:30 on 3 July in London's summer time.
      modifiedAt: londonTime('2026-07-02T23:30:00Z'),
    };
    expect(tightestBeatReadout(beat)).toBe('Your tightest beat was 3 July, 88% locked. Felt it.');
    expect(tightestBeatReadout(null)).toBe(
      'No beat data captured yet.  Sequence some notes and come back.',
    );
  });
});

describe('producer personality', () => {
  it('measures concentration, looseness, wetness and density', () => {
    const dims = computePersonalityDimensions([
      decoded('1', {
        pads: { a: [1, 2, 0] },
        noteTicks: [0, 12],
        params: { 5: 0.2, 17: 0.6, 29: 1.5 },
      }),
      decoded('2', { pads: { a: [3, 4] }, params: { 5: -1 } }),
    ]);
    // All four pads in one group: entropy 0, fully concentrated.
    expect(dims.groupConcentration).toBe(1);
    expect(dims.looseness).toBeCloseTo(0.5);
    // Sends outside 0–1 are ignored: 0.2, 0.6 and the six zeros.
    expect(dims.wetness).toBeCloseTo(0.8 / 6);
    expect(dims.density).toBeCloseTo(4 / 128);
    expect(dims.projectCount).toBe(2);

    const spread = computePersonalityDimensions([
      decoded('1', { pads: { a: [1], b: [1], c: [1], d: [1] } }),
    ]);
    expect(spread.groupConcentration).toBeCloseTo(0);
    expect(computePersonalityDimensions([])).toEqual({
      groupConcentration: 0,
      looseness: 0,
      wetness: 0,
      density: 0,
      projectCount: 0,
    });
  });

  const full = (id: number) => Array.from({ length: 12 }, () => id);
  const dense = { a: full(1), b: full(2), c: full(3) };
  it.each([
    [{}, 0, 'minimalist', 'The Minimalist'],
    [dense, 0, 'beatmaker', 'The Beatmaker'],
    [{}, 0.5, 'texturalist', 'The Texturalist'],
    [dense, 0.9, 'maximalist', 'The Maximalist'],
  ])('places pads %j with sends %d in the %s quadrant', (pads, send, quadrant, label) => {
    // Three full groups of twelve are 36 of 64 pads: dense.
    const p = computeProducerPersonality([
      decoded('1', { pads, params: { 5: send, 17: send, 29: send, 41: send } }),
    ]);
    expect(p.quadrant).toBe(quadrant);
    expect(p.archetypeName).toBe(label);
    expect(p.shareCaption).toMatch(
      new RegExp(`^Your Producer Personality is ${label}\\. .+ — Tamblewick$`),
    );
  });

  it('is firm from eight projects', () => {
    expect(hasEnoughForPersonality(new Array(7).fill(0))).toBe(false);
    expect(hasEnoughForPersonality(new Array(8).fill(0))).toBe(true);
  });
});
