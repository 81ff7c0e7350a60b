// The timeline model's rules, each case a small project or a value with what it must give.
import { describe, expect, it } from 'vitest';
import { normalizeProjectBpm } from '../../project-codec';
import { automation, buildProject, note, pad } from '../testing/projectBuilder';
import { automationValueAt, buildAutomationCurves, formatAutomationValue } from './automation';
import { groupFxSendLevels } from './groupMixer';
import { padKeyLabel, padSortIndex } from './padLabels';
import { barsPerSceneFromPatterns, timelineSceneCount } from './sceneLengths';
import { buildGroupNoteEvents, buildGroupTimelineEvents, buildPadLanes } from './timelineEvents';
import { computeSceneBoundaries, nextZoomStep, pixelsToTicks, sceneRect } from './timelineMaths';
import { isFreeRunningLiveProject, normalizeViewerScenes } from './viewerScenes';

const summary = (events: ReturnType<typeof buildGroupNoteEvents>) =>
  events.map((e) => [e.tick, e.padAddress, e.clipEndTick, e.isGhost ?? false, e.isLoop ?? false]);

describe('tempo normalisation', () => {
  it.each([
    [0, 134],
    [-5, 134],
    [NaN, 134],
    [Infinity, 134],
    ['120' as unknown as number, 134],
    [null, 134],
    [133.5, 133.5],
  ])('%s reads as %s', (value, expected) => {
    expect(normalizeProjectBpm(value)).toBe(expected);
  });
});

describe('scene lengths and pattern passes', () => {
  it.each([
    ['last note at 383', 383, 1],
    ['last note at 384', 384, 2],
    ['last note at 400', 400, 2],
    ['only a note at 0', 0, 1],
  ])('%s gives %i bar(s)', (_, tick, bars) => {
    const project = buildProject({ patterns: { a01: [note(tick, 1)] }, scenes: [[1, 0, 0, 0]] });
    expect(barsPerSceneFromPatterns(project.scenes, project.patterns)).toEqual([bars]);
  });

  it('ignores non-pad addresses (9, 96) when sizing and laying out, and reads 88 as pad 12', () => {
    const project = buildProject({
      pads: { a: [pad(1, 5), pad(12, 7)] },
      patterns: {
        a01: [
          note(900, 0, { address: 9 }),
          note(1000, 0, { address: 96 }),
          note(10, 0, { address: 88 }),
        ],
      },
      scenes: [[1, 0, 0, 0]],
    });
    expect(barsPerSceneFromPatterns(project.scenes, project.patterns)).toEqual([1]);
    const events = buildGroupNoteEvents(project, 'a', [1]);
    expect(events.map((e) => [e.tick, e.padAddress, e.soundId])).toEqual([[10, 11, 7]]);
  });

  it('repeats a 1-bar pattern in a 2-bar scene, the second pass a ghost', () => {
    const project = buildProject({
      patterns: { a01: [note(0, 1)], b01: [note(500, 1)] },
      scenes: [[1, 1, 0, 0]],
    });
    const bars = barsPerSceneFromPatterns(project.scenes, project.patterns);
    expect(bars).toEqual([2]);
    expect(summary(buildGroupNoteEvents(project, 'a', bars))).toEqual([
      [0, 0, 384, false, false],
      [384, 0, 768, true, false],
    ]);
  });

  it('plays a 2-bar pattern once whole and once cut in a 3-bar scene', () => {
    const project = buildProject({
      patterns: { a01: [note(0, 1), note(500, 2)], b01: [note(800, 1)] },
      scenes: [
        [0, 0, 0, 0],
        [1, 1, 0, 0],
      ],
    });
    const bars = barsPerSceneFromPatterns(project.scenes, project.patterns);
    expect(bars).toEqual([1, 3]);
    // scene 1 starts at 384 and ends at 384 + 1152 = 1536; the second pass starts at 384 + 768
    expect(summary(buildGroupNoteEvents(project, 'a', bars))).toEqual([
      [384, 0, 1152, false, false],
      [884, 1, 1152, false, false],
      [1152, 0, 1536, true, false],
    ]);
  });

  it('keeps only the first bar of each pattern with the default one-bar scenes', () => {
    const project = buildProject({
      patterns: { a01: [note(0, 1), note(400, 1)] },
      scenes: [[1, 0, 0, 0]],
    });
    expect(buildGroupNoteEvents(project, 'a').map((e) => e.tick)).toEqual([0]);
  });

  it('lets a missing pattern contribute nothing, except the loops of a live group', () => {
    const project = buildProject({
      pads: { a: [pad(1, 3), pad(2, 4)] },
      patterns: { a01: [note(0, 1)] },
      scenes: [[5, 0, 0, 0]],
    });
    expect(buildGroupTimelineEvents(project, 'a', [1])).toEqual([]);
    const live = buildProject({
      ...{ pads: { a: [pad(1, 3), pad(2, 4)] } },
      scenes: [[5, 0, 0, 0]],
      live: { a: [2] },
    });
    expect(summary(buildGroupTimelineEvents(live, 'a', [1]))).toEqual([[0, 1, 384, false, true]]);
  });

  it('replaces a live pad’s notes by bar-long loops, later bars ghosts', () => {
    const project = buildProject({
      pads: { a: [pad(1, 3), pad(2, 4, { midiNote: 0 })] },
      patterns: { a01: [note(0, 1), note(96, 2), note(500, 1)] },
      scenes: [[1, 0, 0, 0]],
      live: { a: [2] },
    });
    const events = buildGroupTimelineEvents(project, 'a', [2]);
    expect(summary(events)).toEqual([
      [0, 0, 768, false, false],
      [0, 1, 384, false, true],
      [384, 1, 768, true, true],
      [500, 0, 768, false, false],
    ]);
    expect(events.filter((e) => e.isLoop).map((e) => [e.velocity, e.duration])).toEqual([
      [100, 384],
      [100, 384],
    ]);
  });
});

describe('pad fields carried by events', () => {
  it.each([
    ['trim', { startOffset: 100, endOffset: 400 }, { trimStart: 100, trimLength: 300 }],
    ['no trim when end is not past start', { startOffset: 400, endOffset: 400 }, {}],
    ['no trim on synth offsets', { startOffset: 0, endOffset: 0xffffffff }, {}],
    ['choke group', { chokeGroup: 2 }, { chokeGroup: 2 }],
    ['pitch fine', { pitchFine: -30 }, { padPitchFine: -30 }],
    ['tempo time mode', { timeMode: 1, bpm: 90 }, { padTimeMode: 1, padBpm: 90 }],
    [
      'bars time mode clamps the exponent',
      { timeMode: 2, barsExponent: 5 },
      { padTimeMode: 2, padBars: 4 },
    ],
    ['quarter bar', { timeMode: 2, barsExponent: -3 }, { padTimeMode: 2, padBars: 0.25 }],
  ])('%s', (_, fields, expected) => {
    const project = buildProject({
      pads: { a: [pad(1, 9, fields)] },
      patterns: { a01: [note(0, 1)] },
      scenes: [[1, 0, 0, 0]],
    });
    const [event] = buildGroupNoteEvents(project, 'a', [1]);
    const optional = Object.fromEntries(
      Object.entries(event).filter(([key]) =>
        [
          'trimStart',
          'trimLength',
          'chokeGroup',
          'padPitchFine',
          'padTimeMode',
          'padBpm',
          'padBars',
        ].includes(key),
      ),
    );
    expect(optional).toEqual(expected);
    expect(event.padVolume).toBe(100);
  });

  it('lanes hold one row per pad with a sound, named or "Sound <id>"', () => {
    const pads = [pad(1, 5, { soundName: 'Kick' }), pad(3, 0), pad(10, 8)];
    const project = buildProject({
      pads: { a: pads },
      patterns: { a01: [note(0, 10), note(0, 3)] },
      scenes: [[1, 0, 0, 0]],
    });
    const lanes = buildPadLanes(buildGroupNoteEvents(project, 'a', [1]), pads);
    expect(lanes.map((l) => [l.padAddress, l.soundName, l.events.length])).toEqual([
      [0, 'Kick', 0],
      [9, 'Sound 8', 1],
    ]);
  });
});

describe('scenes the viewer shows', () => {
  it('makes scenes from pattern names when the scene table assigns nothing', () => {
    const project = buildProject({
      patterns: { a01: [note(0, 1)], b01: [note(0, 1)], a02: [note(0, 1)] },
    });
    const rows = normalizeViewerScenes(project).scenes.map((s) => [
      s.groupA,
      s.groupB,
      s.groupC,
      s.groupD,
    ]);
    expect(rows).toEqual([
      [1, 1, 0, 0],
      [2, 0, 0, 0],
    ]);
    expect(isFreeRunningLiveProject(project)).toBe(false);
  });

  it('sets live groups to 1 in every assigning scene and leaves other scenes alone', () => {
    const project = buildProject({
      pads: { b: [pad(1, 3)] },
      patterns: { a01: [note(0, 1)] },
      scenes: [
        [1, 0, 0, 0],
        [0, 0, 0, 0],
      ],
      live: { b: [1] },
    });
    const rows = normalizeViewerScenes(project).scenes.map((s) => [s.groupA, s.groupB]);
    expect(rows).toEqual([
      [1, 1],
      [0, 0],
    ]);
  });

  it('gives a live-only project one scene and runs its loops free', () => {
    const project = buildProject({
      pads: { c: [pad(4, 3)] },
      scenes: [[0, 0, 0, 0]],
      live: { c: [4] },
    });
    const normalised = normalizeViewerScenes(project);
    expect(normalised.scenes.map((s) => [s.groupA, s.groupB, s.groupC, s.groupD])).toEqual([
      [0, 0, 1, 0],
    ]);
    expect(isFreeRunningLiveProject(project)).toBe(true);
    // a live byte on a pad without a sound makes nothing live
    const silent = buildProject({ pads: { c: [pad(4, 0)] }, live: { c: [4] } });
    expect(normalizeViewerScenes(silent)).toBe(silent);
    expect(isFreeRunningLiveProject(silent)).toBe(false);
  });

  it('counts at least four scenes on the timeline, else the highest used one plus one', () => {
    expect(
      timelineSceneCount(
        buildProject({
          scenes: [
            [1, 0, 0, 0],
            [0, 1, 0, 0],
          ],
        }).scenes,
      ),
    ).toBe(4);
    const rows: [number, number, number, number][] = Array.from({ length: 12 }, (_, i) =>
      i === 9 ? [1, 0, 0, 0] : [0, 0, 0, 0],
    );
    expect(timelineSceneCount(buildProject({ scenes: rows }).scenes)).toBe(10);
  });
});

describe('automation', () => {
  const project = buildProject({
    patterns: {
      a01: [automation(0, 3, 0), automation(96, 3, 127), automation(0, 8, 64), note(500, 1)],
    },
    scenes: [
      [0, 0, 0, 0],
      [1, 0, 0, 0],
    ],
  });
  const [lpf, pan] = buildAutomationCurves(project, 'a', [1, 2]);

  it('collects first-pass points at absolute ticks, in first-met order', () => {
    expect(lpf.label).toBe('LPF');
    expect(lpf.points).toEqual([
      { tick: 384, value: 0, sceneIndex: 1 },
      { tick: 480, value: 127, sceneIndex: 1 },
    ]);
    expect(pan.ccType).toBe(8);
  });

  it.each([
    [0, 0],
    [384, 0],
    [432, 63.5],
    [480, 127],
    [2000, 127],
  ])('value at tick %i is %s', (tick, value) => {
    expect(automationValueAt(lpf, tick)).toBe(value);
  });

  it.each([
    [9, 127, '+12'],
    [9, 0, '-12'],
    [1, 127, '+5.0'],
    [2, 0, '0.10'],
    [6, 64, '0'],
    [7, 127, '+99'],
    [8, 64, 'MID'],
    [8, 0, 'L99'],
    [8, 127, 'R99'],
    [8, 63.5, 'MID'],
    [0, 127, '100'],
    [42, 127, '100'],
  ])('param %i value %s shows %s', (param, value, text) => {
    expect(formatAutomationValue(param, value)).toBe(text);
  });
});

describe('pads, zoom and layout', () => {
  it.each([
    [1, '7', 9],
    [7, '1', 3],
    [10, '.', 0],
    [11, '0', 1],
    [12, 'ENTER', 2],
    [5, '5', 7],
  ])('pad %i is key "%s" at position %i', (padNumber, label, index) => {
    expect(padKeyLabel(padNumber)).toBe(label);
    expect(padSortIndex(padNumber)).toBe(index);
  });

  it.each([
    [8, 'in', 8],
    [0.1, 'out', 0.1],
    [1.2, 'in', 1.5],
    [1.2, 'out', 1],
    [1, 'in', 1.5],
  ] as const)('zoom %s %s → %s', (zoom, direction, next) => {
    expect(nextZoomStep(zoom, direction)).toBe(next);
  });

  it('lays scenes end to end in ticks and pixels', () => {
    const boundaries = computeSceneBoundaries(3, 80, [1, 2]);
    expect(boundaries.map((b) => [b.startTick, b.endTick, b.startPixel, b.endPixel])).toEqual([
      [0, 384, 0, 320],
      [384, 1152, 320, 960],
      [1152, 1536, 960, 1280],
    ]);
    expect(sceneRect(1, 40, [1, 2])).toEqual({ left: 160, width: 320 });
    expect(pixelsToTicks(100, 80)).toBe(120);
  });

  it('reads send levels only from a full mixer block list, negatives as 0', () => {
    const params = new Array(48).fill(0);
    params[5] = 0.5;
    params[17] = -1;
    params[41] = 1;
    expect(groupFxSendLevels({ bpm: 120, params, trailer: 0, trailingBytes: [0, 0] })).toEqual({
      a: 0.5,
      b: 0,
      c: 0,
      d: 1,
    });
    expect(
      groupFxSendLevels({
        bpm: 120,
        params: params.slice(0, 41),
        trailer: 0,
        trailingBytes: [0, 0],
      }),
    ).toEqual({});
  });
});
