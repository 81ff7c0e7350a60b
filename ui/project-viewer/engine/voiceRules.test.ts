// The voice rules as the scene graph applies them: where voices stop, how loud the master
// is, how envelopes ramp, when live-loop bars join, and how composites clip.
import { describe, expect, it } from 'vitest';
import type { AutomationCurve } from '../model/automation';
import type { TimelineNoteEvent } from '../model/timelineEvents';
import { FakeAudioContext, fakeBuffer } from '../testing/fakeAudio';
import { describeEffect } from './fxChains';
import { mergeLoopEvents } from './mergeLoopEvents';
import { renderSceneComposite } from './sceneComposite';
import { scheduleScene } from './scheduleScene';
import type { CurveIndex, PadPlayMode, SceneScheduleConfig } from './types';
import { computeClipCutoffs } from './voiceRules';
import { timelineEvent as ev } from '../testing/timelineEvent';

const T = 192; // ticks per second at 120 BPM

const curve = (ccType: number, points: [number, number][]): AutomationCurve => ({
  ccType,
  points: points.map(([tick, value]) => ({ tick, value, sceneIndex: 0 })),
  color: '',
  label: '',
});

function sceneConfig(
  events: TimelineNoteEvent[],
  extra: Partial<SceneScheduleConfig> = {},
): SceneScheduleConfig {
  const buffer = fakeBuffer(4);
  return {
    noteEvents: events,
    bpm: 120,
    sceneBars: 1,
    sceneStartTick: 0,
    getAudioBuffer: () => buffer,
    getRootNote: () => 60,
    getPlayMode: () => 'oneshot',
    getNativeSampleRate: () => 44100,
    getSoundGainMetadata: () => null,
    automationCurves: new Map(),
    ...extra,
  };
}

function stopTimes(events: TimelineNoteEvent[], mode: PadPlayMode) {
  const context = new FakeAudioContext();
  scheduleScene(context.asContext(), sceneConfig(events, { getPlayMode: () => mode }));
  return context.sources.map((s) => s.stoppedAt);
}

describe('where voices stop', () => {
  it.each([
    ['one-shot notes of one pad: the first stops at the second', 'oneshot', [48 / T, 384 / T]],
    ['legato behaves alike', 'legato', [48 / T, 384 / T]],
    ['key notes last their duration', 'key', [96 / T, (48 + 96) / T]],
  ] as const)('%s', (_, mode, expected) => {
    const times = stopTimes([ev(0), ev(48)], mode);
    expect(times[0]).toBeCloseTo(expected[0], 9);
    expect(times[1]).toBeCloseTo(expected[1], 9);
  });

  it('chokes within one group only', () => {
    const events = [
      ev(0, { padAddress: 1, chokeGroup: 1 }),
      ev(48, { padAddress: 2, chokeGroup: 1 }),
      ev(0, { padAddress: 1, chokeGroup: 1, patternName: 'b01' }),
    ];
    const cutoffs = computeClipCutoffs(events, () => 'key');
    expect(cutoffs.get(events[0])).toBe(48);
    expect(cutoffs.has(events[1])).toBe(false);
    expect(cutoffs.has(events[2])).toBe(false);
  });
});

describe('scene graph levels and envelopes', () => {
  it.each([
    ['one group', ['a01'], 'playback', 1],
    ['two groups', ['a01', 'b01'], 'playback', Math.SQRT1_2],
    ['four groups', ['a01', 'b01', 'c01', 'd01'], 'playback', 0.5],
    ['two groups exported', ['a01', 'b01'], 'export', 1],
  ] as const)('master gain with %s', (_, patterns, mode, gain) => {
    const context = new FakeAudioContext();
    const scene = scheduleScene(
      context.asContext(),
      sceneConfig(
        patterns.map((name) => ev(0, { patternName: name })),
        { mode },
      ),
    );
    expect((scene?.masterGain as unknown as { gain: { value: number } }).gain.value).toBeCloseTo(
      gain,
      12,
    );
  });

  it.each([
    [
      '127 ramps over 0.495 s',
      127,
      [
        ['set', 0, 0],
        ['ramp', 1, 0.495],
      ],
    ],
    ['64 adds no ramp', 64, [['set', 1, 0]]],
    ['a negative offset adds none', 0, [['set', 1, 0]]],
  ] as const)('attack automation %s', (_, value, events) => {
    const context = new FakeAudioContext();
    const curves: CurveIndex = new Map([['a', new Map([[6, curve(6, [[0, value]])]])]]);
    const scene = scheduleScene(
      context.asContext(),
      sceneConfig([ev(0)], { automationCurves: curves }),
    );
    const gain = scene?.sources[0].gainNode as unknown as { gain: { events: unknown[] } };
    expect(gain.gain.events).toEqual(
      events.map(([kind, v, t]) => [
        kind,
        expect.closeTo(v * (127 / 127) * 10 ** 0, 9),
        expect.closeTo(t, 9),
      ]),
    );
  });

  it('a pad volume of 163 is +6 dB and velocity scales it', () => {
    const context = new FakeAudioContext();
    const scene = scheduleScene(
      context.asContext(),
      sceneConfig([ev(0, { padVolume: 163, velocity: 64 })]),
    );
    const gain = scene?.sources[0].gainNode as unknown as {
      gain: { events: [string, number, number][] };
    };
    expect(gain.gain.events[0][1]).toBeCloseTo((64 / 127) * 10 ** (6 / 20), 9);
  });

  it('effect type 7 is a phaser except on the Medieval, where it is the short modulated delay', () => {
    const settings = { header: 0, effectType: 7, params: [], trailingBytes: [] };
    expect(describeEffect(settings, 'EP-133').label).toBe('PHA');
    expect(describeEffect(settings, 'EP-40').label).toBe('PHA');
    expect(describeEffect(settings, 'EP-1320').label).toBe('DIM');
    expect(describeEffect(settings, 'Medieval').label).toBe('DIM');
    expect(describeEffect(settings, 'TE032AS005').label).toBe('DIM');
    expect(describeEffect(undefined).label).toBe('OFF');
  });
});

describe('live-loop bars joined into voices', () => {
  const bars = [0, 1, 2, 3].map((bar) =>
    ev(bar * 384, {
      isLoop: true,
      isGhost: bar > 0 || undefined,
      clipEndTick: (bar + 1) * 384,
      duration: 384,
    }),
  ) as TimelineNoteEvent[];

  it('plays four unchanged bars as one voice', () => {
    const merged = mergeLoopEvents(bars, new Map());
    expect(merged.map((e) => [e.tick, e.clipEndTick, e.duration, e.isGhost])).toEqual([
      [0, 1536, 1536, undefined],
    ]);
  });

  it('splits at a Pitch change in bar 3, the new voice restarting its region', () => {
    const curves: CurveIndex = new Map([
      [
        'a',
        new Map([
          [
            1,
            curve(1, [
              [0, 64],
              [767, 64],
              [768, 100],
            ]),
          ],
        ]),
      ],
    ]);
    const merged = mergeLoopEvents(bars, curves);
    expect(merged.map((e) => [e.tick, e.clipEndTick])).toEqual([
      [0, 768],
      [768, 1536],
    ]);
    const context = new FakeAudioContext();
    scheduleScene(
      context.asContext(),
      sceneConfig(merged, { sceneBars: 4, automationCurves: curves, getPlayMode: () => 'key' }),
    );
    expect(context.sources.map((s) => s.startedAt)).toEqual([
      [0, 0],
      [768 / T, 0],
    ]);
    expect(context.sources.every((s) => s.loop)).toBe(true);
  });

  it('keeps loops of different pads apart', () => {
    const merged = mergeLoopEvents([...bars.slice(0, 2), { ...bars[1], padAddress: 4 }], new Map());
    expect(merged).toHaveLength(2);
  });
});

describe('composites', () => {
  it('soft-clips a sum past full scale with tanh', () => {
    const buffer = fakeBuffer(1, 44100, 0.75);
    const composite = renderSceneComposite({
      noteEvents: [ev(0, { padAddress: 0 }), ev(0, { padAddress: 1 })],
      bpm: 120,
      sceneBars: 1,
      sceneStartTick: 0,
      automationCurves: new Map(),
      getAudioBuffer: () => buffer,
      getRootNote: () => 60,
      getPlayMode: () => 'key',
      getNativeSampleRate: () => 44100,
      getSoundGainMetadata: () => null,
    });
    const data = composite?.getChannelData(0);
    expect(data?.[10]).toBeCloseTo(Math.tanh(1.5), 6);
    // key notes of 96 ticks end at half a second
    expect(data?.[Math.round(0.6 * 44100)]).toBe(0);
  });

  it('is nothing without audible events or with an invalid tempo', () => {
    const inputs = {
      noteEvents: [ev(0)],
      bpm: 120,
      sceneBars: 1,
      sceneStartTick: 0,
      automationCurves: new Map(),
      getAudioBuffer: () => null,
      getRootNote: () => 60,
      getPlayMode: () => 'key' as const,
      getNativeSampleRate: () => 44100,
    };
    expect(renderSceneComposite(inputs)).toBeNull();
    expect(
      renderSceneComposite({ ...inputs, getAudioBuffer: () => fakeBuffer(1), bpm: 0 }),
    ).toBeNull();
  });
});
