// The player's scheduler on a hand-driven clock and a recording audio graph.
import { describe, expect, it } from 'vitest';
import type { TimelineNoteEvent } from '../model/timelineEvents';
import { FakeAudioContext, ManualClock, fakeBuffer } from '../testing/fakeAudio';
import { ProjectAudioEngine } from './ProjectAudioEngine';
import { scheduleScene, stopScheduledScene } from './scheduleScene';
import type { ProjectPlaybackConfig, SceneScheduleConfig } from './types';

const event = (
  tick: number,
  sceneIndex: number,
  fields: Partial<TimelineNoteEvent> = {},
): TimelineNoteEvent => ({
  tick,
  padAddress: 0,
  midiNote: 60,
  velocity: 127,
  duration: 96,
  soundId: 1,
  sceneIndex,
  clipEndTick: (sceneIndex + 1) * 384,
  patternName: 'a01',
  ...fields,
});

function config(
  noteEvents: TimelineNoteEvent[],
  extra: Partial<ProjectPlaybackConfig> = {},
): ProjectPlaybackConfig {
  const buffer = fakeBuffer(4);
  return {
    ticksPerScene: 384,
    sceneCount: 2,
    noteEvents,
    automationCurves: {},
    bpm: 120,
    getAudioBuffer: () => buffer,
    getRootNote: () => 60,
    getTNGEMetadata: () => null,
    getPlayMode: () => 'oneshot',
    getNativeSampleRate: () => 44100,
    ...extra,
  };
}

interface Call {
  at: number;
  offset: number;
  ticks: number[];
  free: boolean;
}

function harness(contextPromise?: Promise<FakeAudioContext>) {
  const context = new FakeAudioContext();
  context.currentTime = 10;
  const clock = new ManualClock();
  const calls: Call[] = [];
  const engine = new ProjectAudioEngine({
    clock,
    getContext: () => (contextPromise ?? Promise.resolve(context)).then((c) => c.asContext()),
    scheduleScene: (ctx: BaseAudioContext, scene: SceneScheduleConfig, at = 0, offset = 0) => {
      calls.push({
        at,
        offset,
        ticks: scene.noteEvents.map((e) => e.tick),
        free: !!scene.freeRunningLiveLoops,
      });
      return scheduleScene(ctx, scene, at, offset);
    },
    stopScheduledScene,
  });
  const advanceTo = (time: number) => {
    context.currentTime = time;
    clock.fireIntervals();
  };
  return { context, clock, calls, engine, advanceTo };
}

describe('scene scheduling on the player clock', () => {
  it('starts a queued scene at the exact boundary time, and repeats a scene with no queue', async () => {
    const { calls, engine, advanceTo } = harness();
    await engine.playProject(0, config([event(0, 0), event(384, 1)]));
    expect(calls).toEqual([{ at: 10, offset: 0, ticks: [0], free: false }]);

    advanceTo(11.99);
    expect(calls).toHaveLength(1);
    advanceTo(12.013); // the first timer tick after the 2-second bar
    expect(calls[1]).toEqual({ at: 12, offset: 0, ticks: [0], free: false });

    engine.navigateToScene(1);
    expect(engine.getState().pendingSceneIndex).toBe(1);
    advanceTo(13);
    expect(calls).toHaveLength(2);
    advanceTo(14.02);
    expect(calls[2]).toEqual({ at: 14, offset: 0, ticks: [384], free: false });
    expect(engine.getState()).toMatchObject({ currentSceneIndex: 1, pendingSceneIndex: null });
    advanceTo(16.001);
    expect(calls[3].ticks).toEqual([384]);
    expect(calls[3].at).toBe(16);
  });

  it('jumps at once when asked to, restarting the scene clock now', async () => {
    const { calls, engine, advanceTo } = harness();
    await engine.playProject(0, config([event(0, 0), event(384, 1)]));
    advanceTo(10.7);
    engine.navigateToSceneImmediate(1);
    advanceTo(10.725);
    expect(calls[1]).toEqual({ at: 10.7, offset: 0, ticks: [384], free: false });
  });

  it('starting at tick 200 skips earlier notes but starts loops at once at their phase', async () => {
    const { context, engine } = harness();
    const loop = event(0, 0, { isLoop: true, soundId: 2, padAddress: 5, clipEndTick: 384 });
    await engine.playProject(
      200,
      config([event(0, 0), event(100, 0), loop, event(288, 0)], { sceneCount: 1 }),
    );
    const started = context.sources.map((s) => s.startedAt);
    // T = 192 ticks/s: the loop is 200 ticks (1.0417 s) into its region; the note at 288 waits 88 ticks
    expect(started).toHaveLength(2);
    expect(started[0]?.[0]).toBe(10);
    expect(started[0]?.[1]).toBeCloseTo(200 / 192, 6);
    expect(started[1]?.[0]).toBeCloseTo(10 + 88 / 192, 9);
    expect(context.sources[0].loop).toBe(true);
  });

  it('abandons a start that a stop overtook while the audio context was coming up', async () => {
    let release!: (context: FakeAudioContext) => void;
    const pending = new Promise<FakeAudioContext>((resolve) => (release = resolve));
    const { context, calls, clock, engine } = harness(pending);
    const starting = engine.playProject(0, config([event(0, 0)]));
    engine.stop();
    release(context);
    await starting;
    expect(calls).toEqual([]);
    expect(context.sources).toEqual([]);
    expect(clock.intervals.size).toBe(0);
    expect(engine.getState().isPlaying).toBe(false);
  });

  it('keeps a later start over an earlier one that resolves last', async () => {
    const { context, calls, engine } = harness();
    const first = engine.playProject(0, config([event(0, 0)]));
    const second = engine.playProject(384, config([event(0, 0), event(384, 1)]));
    await Promise.all([first, second]);
    expect(calls).toEqual([{ at: 10, offset: 0, ticks: [384], free: false }]);
    expect(context.sources).toHaveLength(1);
  });

  it('pauses at the current tick and resumes from it', async () => {
    const { clock, engine, calls, advanceTo, context } = harness();
    await engine.playProject(0, config([event(0, 0), event(192, 0)]));
    context.currentTime = 10.5;
    clock.fireFrames();
    expect(engine.getState().currentTick).toBe(96);
    engine.pause();
    expect(engine.getState()).toMatchObject({ isPaused: true, pausedAt: 96 });
    expect(clock.intervals.size).toBe(0);
    context.currentTime = 20;
    await engine.resume();
    advanceTo(20.01);
    expect(calls.at(-1)).toMatchObject({ at: 20, offset: 96 });
    // only the note still ahead sounds again, 96 ticks (0.5 s) after the resume
    expect(context.sources.at(-1)?.startedAt?.[0]).toBeCloseTo(20.5, 9);
    expect(context.sources.filter((s) => s.startedAt && s.startedAt[0] >= 20)).toHaveLength(1);
  });

  it('runs live loops of a loop-only project as their own layer that outlives scene repeats', async () => {
    const { calls, engine, advanceTo } = harness();
    const loops = [
      event(0, 0, { isLoop: true, soundId: 3, clipEndTick: 384 }),
      event(384, 0, { isLoop: true, isGhost: true, soundId: 3, clipEndTick: 768 }),
    ];
    await engine.playProject(
      0,
      config(loops, { sceneCount: 1, ticksPerScene: 768, freeRunningLiveLoops: true }),
      1.5,
    );
    expect(calls).toEqual([{ at: 10, offset: 0, ticks: [0], free: true }]);
    advanceTo(14.01);
    expect(calls).toHaveLength(1);
    expect(engine.getCurrentLiveLoopPhaseSeconds()).toBeCloseTo(5.51, 6);
  });
});
