import { describe, expect, it } from 'vitest';
import {
  computeCustomSampleUsage,
  computeLibraryIdentity,
  computeSoundDna,
  computeTopSamples,
  computeUnusedFactorySounds,
  reuseRatio,
  soundDnaReadout,
} from './soundUsage';
import { summary } from './testing/modelFixtures';

describe('Sound DNA', () => {
  it('finds the one sound four projects share and reads it as the bedrock', () => {
    const projects = ['p1', 'p2', 'p3', 'p4'].map((id) => summary(id, [1]));
    const dna = computeSoundDna(projects);
    expect(dna.dnaSet).toEqual([
      { soundId: 1, displayName: 'ark kick', projectCount: 4, share: 1 },
    ]);
    expect(dna.coverage).toBe(1);
    expect(soundDnaReadout(dna)).toBe("One sound defines 100% of your work. That's your bedrock.");
  });

  it('stops once more than half the projects are covered', () => {
    // Target for three projects is two: the third sound is never needed.
    const dna = computeSoundDna([summary('x', [1]), summary('y', [2]), summary('z', [3])]);
    expect(dna.dnaSet.map((e) => e.soundId)).toEqual([1, 2]);
    expect(dna.coverage).toBeCloseTo(2 / 3);
    expect(soundDnaReadout(dna)).toBe('2 samples define 67% of your work. The signature is tight.');
  });

  it('prefers the sound that covers the most uncovered projects, then the earliest seen', () => {
    const projects = [
      summary('p1', [2, 3]),
      summary('p2', [3, 2]),
      summary('p3', [5]),
      summary('p4', [5, 3]),
      summary('p5', [7]),
    ];
    // 3 covers p1, p2, p4 (target 3 reached at once); its share counts every user.
    expect(computeSoundDna(projects).dnaSet).toEqual([
      { soundId: 3, displayName: expect.any(String), projectCount: 3, share: 0.6 },
    ]);
    // A tie between 2 and 3 in the first two projects goes to 2, seen first.
    const tie = computeSoundDna([summary('a', [2, 3]), summary('b', [3, 2]), summary('c', [9])]);
    expect(tie.dnaSet.map((e) => e.soundId)).toEqual([2]);
  });

  it('ignores custom sounds and says so when nothing covers half', () => {
    const projects = ['p1', 'p2', 'p3'].map((id) => summary(id, [60, 950]));
    const dna = computeSoundDna(projects);
    expect(dna).toEqual({ dnaSet: [], coverage: 0, totalProjects: 3 });
    expect(soundDnaReadout(dna)).toBe(
      'No single sound is shaping half your work yet. You stay varied.',
    );
    expect(computeSoundDna([])).toEqual({ dnaSet: [], coverage: 0, totalProjects: 0 });
  });

  it.each([
    [2, 1, 'Your signature palette is still forming. Build a few more projects.'],
    [10, 4, '4 samples define 60% of your work. A core palette running through everything.'],
  ])('reads %i projects with %i sounds', (total, n, text) => {
    const dnaSet = Array.from({ length: n }, (_, i) => ({
      soundId: i + 1,
      displayName: '',
      projectCount: 1,
      share: 0.1,
    }));
    expect(soundDnaReadout({ dnaSet, coverage: 0.6, totalProjects: total })).toBe(text);
  });
});

describe('sound usage', () => {
  const projects = [
    summary('p1', [1, 1, 60, 0]),
    summary('p2', [60, 2]),
    summary('p3', [2, 60, 1001]),
  ];
  const full = [
    { ...projects[0], samples: [{ soundId: 60, name: '  ' }] },
    {
      ...projects[1],
      samples: [
        { soundId: 60, name: ' My Vox ' },
        { soundId: 2, name: 'x' },
      ],
    },
    { ...projects[2], samples: [{ soundId: 1001 }] },
  ];

  it('ranks sounds by the projects using them, each project counted once per sound', () => {
    expect(computeTopSamples(projects, full)).toEqual([
      { soundId: 60, projectCount: 3, displayName: 'My Vox', isFactory: false },
      { soundId: 2, projectCount: 2, displayName: 'kicks 002', isFactory: true },
      { soundId: 1, projectCount: 1, displayName: 'ark kick', isFactory: true },
      { soundId: 1001, projectCount: 1, displayName: 'Synth 1001', isFactory: false },
    ]);
    expect(computeTopSamples(projects, full, 2).map((e) => e.soundId)).toEqual([60, 2]);
  });

  it('lists untouched factory sounds in id order', () => {
    const unused = computeUnusedFactorySounds(projects, [5, 2, 1, 3]);
    expect(unused.map((e) => [e.soundId, e.projectCount, e.isFactory])).toEqual([
      [3, 0, true],
      [5, 0, true],
    ]);
  });

  it('groups custom samples by id with their projects and a fallback name', () => {
    expect(computeCustomSampleUsage(full)).toEqual([
      { soundId: 60, displayName: 'Custom 60', projectCount: 2, projectIds: ['p1', 'p2'] },
      { soundId: 1001, displayName: 'Custom 1001', projectCount: 1, projectIds: ['p3'] },
    ]);
  });

  it('splits factory sounds into defining ones and one-offs', () => {
    const identity = computeLibraryIdentity(projects);
    expect(identity.definingSounds.map((e) => [e.soundId, e.projectCount])).toEqual([[2, 2]]);
    expect(identity.oneOffs.map((e) => e.soundId)).toEqual([1]);
    expect(reuseRatio(identity)).toBe(0.5);
    expect(reuseRatio({ definingSounds: [], oneOffs: [] })).toBe(0);
  });
});
