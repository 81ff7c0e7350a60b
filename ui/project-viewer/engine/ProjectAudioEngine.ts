// Plays a project's timeline scene by scene on the shared audio context: a 25 ms scheduler
// loops the current scene until another is chosen, a free-running layer holds live loops,
// and an animation-frame loop reports the position.
import { audioContextManager, getStretchedSegment } from '../../audio';
import { sessionLog } from '../../core';
import { TICKS_PER_BAR, normalizeProjectBpm, type GroupLetter } from '../../project-codec';
import type { AutomationCurve } from '../model/automation';
import type { TimelineNoteEvent } from '../model/timelineEvents';
import { type PlayerClock, browserClock } from './clock';
import { mergeLoopEvents } from './mergeLoopEvents';
import { buildPreviewBus, previewSendLevel, type PreviewBus } from './previewBus';
import { scheduleScene, stopScheduledScene } from './scheduleScene';
import type {
  CurveIndex,
  PlaybackState,
  ProjectPlaybackConfig,
  ScheduledScene,
  SceneScheduleConfig,
} from './types';
import { ticksPerSecond, voiceRegion } from './voiceRules';

export const SCHEDULER_INTERVAL_MS = 25;
/** Position maths still needs a tempo when a config carries none. */
const FALLBACK_TRACKING_BPM = 120;

type ContextLike = BaseAudioContext & { resume(): Promise<void> };

export interface ProjectAudioEngineDeps {
  getContext: () => Promise<ContextLike>;
  /** Keeps the shared context's clock running while the transport plays; answers the release. */
  keepContextRunning: () => () => void;
  clock: PlayerClock;
  scheduleScene: typeof scheduleScene;
  stopScheduledScene: typeof stopScheduledScene;
  stretchSegment: (buffer: AudioBuffer, start: number, duration: number, ratio: number) => unknown;
}

export type PositionCallback = (
  tick: number,
  sceneIndex: number,
  visualPhaseSeconds: number,
) => void;

const STOPPED: PlaybackState = {
  isPlaying: false,
  isPaused: false,
  currentTick: 0,
  currentSceneIndex: 0,
  pendingSceneIndex: null,
  duration: 0,
  startTime: 0,
  pausedAt: 0,
};

export class ProjectAudioEngine {
  playbackState: PlaybackState = { ...STOPPED };
  config: ProjectPlaybackConfig | null = null;
  schedulerIntervalId: number | null = null;
  sceneStartAudioTime = 0;
  sceneTickOffset = 0;
  pendingSceneChange: number | null = null;
  cachedAudioContext: ContextLike | null = null;
  playbackGeneration = 0;
  eventsByScene = new Map<number, TimelineNoteEvent[]>();
  curveIndex: CurveIndex = new Map();
  cachedConfigRef: ProjectPlaybackConfig | null = null;
  currentSceneScheduled = false;
  activeSceneResult: ScheduledScene | null = null;
  activeLiveLoopResult: ScheduledScene | null = null;
  activeLiveLoopEvents: TimelineNoteEvent[] = [];
  liveLoopBuffers = new Map<number, AudioBuffer>();
  pendingLiveLoopConfig: SceneScheduleConfig | null = null;
  pendingLiveLoopEvents: TimelineNoteEvent[] = [];
  hasPendingLiveLoopBuffers = false;
  liveLoopPhaseSeconds = 0;
  activeSources = new Set<AudioBufferSourceNode>();
  previewSource: AudioBufferSourceNode | null = null;
  previewBus: PreviewBus | null = null;
  animationFrameId: number | null = null;
  onPositionUpdate: PositionCallback | null = null;

  private readonly deps: ProjectAudioEngineDeps;
  private previewNodes: AudioNode[] = [];
  private releaseContext: (() => void) | null = null;

  constructor(deps: Partial<ProjectAudioEngineDeps> = {}) {
    this.deps = {
      getContext: () => audioContextManager.getAudioContext(),
      keepContextRunning: () => audioContextManager.keepRunning(),
      clock: browserClock,
      scheduleScene,
      stopScheduledScene,
      stretchSegment: getStretchedSegment,
      ...deps,
    };
  }

  setConfig(config: ProjectPlaybackConfig): void {
    if (this.playbackState.isPlaying || this.playbackState.isPaused) return;
    if (config !== this.config) this.clearCaches();
    this.config = config;
    this.playbackState = { ...this.playbackState, duration: this.getTotalDuration() };
  }

  // Scene geometry

  getTicksForScene(index: number): number {
    const ticks = this.config?.ticksPerScene;
    if (ticks === undefined) return TICKS_PER_BAR;
    if (typeof ticks === 'number') return ticks;
    return ticks[index] ?? TICKS_PER_BAR;
  }

  getSceneStartTick(index: number): number {
    let start = 0;
    for (let i = 0; i < index; i++) start += this.getTicksForScene(i);
    return start;
  }

  private sceneCount(): number {
    return Math.max(1, this.config?.sceneCount ?? 1);
  }

  getSceneForTick(tick: number): { sceneIndex: number; tickWithin: number } {
    const count = this.sceneCount();
    let start = 0;
    for (let i = 0; i < count; i++) {
      const length = this.getTicksForScene(i);
      if (tick < start + length || i === count - 1)
        return { sceneIndex: i, tickWithin: Math.max(0, tick - start) };
      start += length;
    }
    return { sceneIndex: 0, tickWithin: 0 };
  }

  getTotalDuration(): number {
    return this.config ? this.getSceneStartTick(this.sceneCount()) : 0;
  }

  // Caches

  buildSchedulerCaches(): void {
    const config = this.config;
    this.eventsByScene = new Map();
    this.curveIndex = new Map();
    if (!config) return;
    const sorted = [...config.noteEvents].sort((x, y) => x.tick - y.tick);
    for (const event of sorted) {
      const list = this.eventsByScene.get(event.sceneIndex);
      if (list) list.push(event);
      else this.eventsByScene.set(event.sceneIndex, [event]);
    }
    for (const [group, curves] of Object.entries(config.automationCurves) as [
      GroupLetter,
      AutomationCurve[],
    ][]) {
      this.curveIndex.set(group, new Map(curves.map((curve) => [curve.ccType, curve])));
    }
    this.cachedConfigRef = config;
  }

  ensureSchedulerCaches(): void {
    if (this.cachedConfigRef !== this.config) this.buildSchedulerCaches();
  }

  private clearCaches(): void {
    this.eventsByScene = new Map();
    this.curveIndex = new Map();
    this.cachedConfigRef = null;
    this.liveLoopBuffers = new Map();
  }

  // Previews

  async previewSound(buffer: AudioBuffer, offsetSeconds = 0, gain = 1): Promise<void> {
    this.stopPreview();
    try {
      const context = await this.deps.getContext();
      const source = context.createBufferSource();
      source.buffer = buffer;
      const level = context.createGain();
      level.gain.value = gain;
      const bus = buildPreviewBus(
        context,
        previewSendLevel(this.config?.groupFxSendLevels ?? {}),
        this.config?.fxSettings,
        this.config?.deviceName,
      );
      source.connect(level).connect(bus?.input ?? context.destination);
      this.previewBus = bus;
      this.previewNodes = [source, level];
      this.previewSource = source;
      source.onended = () => {
        if (this.previewSource === source) this.stopPreview();
      };
      source.start(0, offsetSeconds);
    } catch (error) {
      sessionLog('error', `Error previewing sound: ${String(error)}`);
    }
  }

  stopPreview(): void {
    const source = this.previewSource;
    this.previewSource = null;
    if (source) quietly(() => source.stop());
    for (const node of this.previewNodes) quietly(() => node.disconnect());
    this.previewNodes = [];
    this.previewBus?.dispose();
    this.previewBus = null;
  }

  // Transport

  async playProject(
    startTick = 0,
    config?: ProjectPlaybackConfig,
    liveLoopPhaseSeconds = 0,
  ): Promise<void> {
    this.stop();
    const generation = ++this.playbackGeneration;
    this.liveLoopPhaseSeconds = liveLoopPhaseSeconds;
    if (config) this.config = config;
    if (!this.config) return;
    try {
      const bpm = normalizeProjectBpm(this.config.bpm);
      if (bpm !== this.config.bpm) this.config = { ...this.config, bpm };
      this.ensureSchedulerCaches();
      const context = await this.deps.getContext();
      if (generation !== this.playbackGeneration) return;
      this.cachedAudioContext = context;
      await this.prestretch(generation);
      if (generation !== this.playbackGeneration) return;
      const { sceneIndex, tickWithin } = this.getSceneForTick(startTick);
      const now = context.currentTime;
      this.sceneStartAudioTime = now;
      this.sceneTickOffset = tickWithin;
      this.pendingSceneChange = null;
      this.currentSceneScheduled = false;
      this.playbackState = {
        isPlaying: true,
        isPaused: false,
        currentTick: startTick,
        currentSceneIndex: sceneIndex,
        pendingSceneIndex: null,
        duration: this.getTotalDuration(),
        startTime: now,
        pausedAt: 0,
      };
      this.startScheduler();
      this.scheduleAhead();
      this.startPositionTracking();
    } catch (error) {
      sessionLog('error', `Error playing project: ${String(error)}`);
      this.stop();
    }
  }

  /** Warms the stretch cache so tempo-synced pads are ready before their first note. */
  private async prestretch(generation: number): Promise<void> {
    const config = this.config;
    if (!config) return;
    const done = new Set<string>();
    for (const event of config.noteEvents) {
      if (event.padTimeMode !== 1 && event.padTimeMode !== 2) continue;
      const buffer = config.getAudioBuffer(event.soundId);
      if (!buffer) continue;
      const region = voiceRegion(
        event,
        buffer,
        config.getNativeSampleRate(event.soundId),
        config.bpm,
      );
      if (region.stretchFactor === 1 || region.availableSeconds <= 0) continue;
      const key = `${event.soundId}|${region.trimStartSeconds}|${region.availableSeconds}|${region.stretchFactor}`;
      if (done.has(key)) continue;
      done.add(key);
      this.deps.stretchSegment(
        buffer,
        region.trimStartSeconds,
        region.availableSeconds,
        region.stretchFactor,
      );
      await this.deps.clock.yieldToEventLoop();
      if (generation !== this.playbackGeneration) return;
    }
  }

  navigateToScene(index: number): void {
    const target = Math.min(this.sceneCount() - 1, Math.max(0, index));
    const state = this.playbackState;
    if (state.isPlaying && !state.isPaused) {
      this.pendingSceneChange = target;
      this.playbackState = { ...state, pendingSceneIndex: target };
    } else {
      const tick = this.getSceneStartTick(target);
      this.playbackState = {
        ...state,
        currentTick: tick,
        currentSceneIndex: target,
        pausedAt: state.isPaused ? tick : state.pausedAt,
      };
    }
    this.reportPosition();
  }

  navigateToSceneImmediate(index: number): void {
    const context = this.cachedAudioContext;
    const state = this.playbackState;
    if (!context || !state.isPlaying || state.isPaused) return;
    const target = Math.min(this.sceneCount() - 1, Math.max(0, index));
    const now = context.currentTime;
    this.liveLoopPhaseSeconds = this.getCurrentLiveLoopPhaseSeconds(now);
    this.stopAllSources();
    this.sceneStartAudioTime = now;
    this.sceneTickOffset = 0;
    this.pendingSceneChange = null;
    this.currentSceneScheduled = false;
    this.playbackState = {
      ...state,
      startTime: now,
      currentSceneIndex: target,
      currentTick: this.getSceneStartTick(target),
      pendingSceneIndex: null,
    };
    this.reportPosition();
  }

  pause(): void {
    const state = this.playbackState;
    if (!state.isPlaying || state.isPaused) return;
    this.liveLoopPhaseSeconds = this.getCurrentLiveLoopPhaseSeconds();
    this.stopScheduler();
    this.stopAllSources();
    this.stopPositionTracking();
    this.playbackState = {
      ...state,
      isPaused: true,
      pausedAt: state.currentTick,
      pendingSceneIndex: null,
    };
    this.pendingSceneChange = null;
  }

  async resume(): Promise<void> {
    const state = this.playbackState;
    if (!state.isPaused) return;
    await this.playProject(state.pausedAt, undefined, this.liveLoopPhaseSeconds);
  }

  stop(): void {
    this.playbackGeneration++;
    this.stopScheduler();
    this.stopAllSources();
    this.stopPreview();
    this.stopPositionTracking();
    this.cachedAudioContext = null;
    this.clearCaches();
    this.liveLoopPhaseSeconds = 0;
    this.pendingSceneChange = null;
    this.currentSceneScheduled = false;
    this.playbackState = { ...STOPPED, duration: this.getTotalDuration() };
  }

  async seek(tick: number): Promise<void> {
    const state = this.playbackState;
    if (state.isPlaying && !state.isPaused) {
      await this.playProject(tick, undefined, this.getCurrentLiveLoopPhaseSeconds());
      return;
    }
    this.stop();
    const { sceneIndex } = this.getSceneForTick(tick);
    this.playbackState = {
      ...this.playbackState,
      currentTick: tick,
      currentSceneIndex: sceneIndex,
    };
    this.reportPosition();
  }

  getState(): PlaybackState {
    return { ...this.playbackState, pendingSceneIndex: this.pendingSceneChange };
  }

  // Live-loop phase

  private ticksPerSecond(): number {
    return ticksPerSecond(normalizeProjectBpm(this.config?.bpm ?? FALLBACK_TRACKING_BPM));
  }

  private isRunning(): boolean {
    return this.playbackState.isPlaying && !this.playbackState.isPaused;
  }

  getCurrentLiveLoopPhaseSeconds(audioTime?: number): number {
    const context = this.cachedAudioContext;
    if (!this.config?.freeRunningLiveLoops || !this.isRunning() || !context)
      return this.liveLoopPhaseSeconds;
    const now = audioTime ?? context.currentTime;
    return this.liveLoopPhaseSeconds + Math.max(0, now - this.playbackState.startTime);
  }

  getLiveLoopVisualPhaseSeconds(): number {
    if (!this.config?.freeRunningLiveLoops) return 0;
    const T = this.ticksPerSecond();
    const context = this.cachedAudioContext;
    const elapsed =
      this.isRunning() && context
        ? this.sceneTickOffset / T + (context.currentTime - this.sceneStartAudioTime)
        : (this.playbackState.currentTick -
            this.getSceneStartTick(this.playbackState.currentSceneIndex)) /
          T;
    return this.getCurrentLiveLoopPhaseSeconds() - elapsed;
  }

  setPositionUpdateCallback(callback: PositionCallback | null): void {
    this.onPositionUpdate = callback;
  }

  private reportPosition(): void {
    const state = this.playbackState;
    this.onPositionUpdate?.(
      state.currentTick,
      state.currentSceneIndex,
      this.getLiveLoopVisualPhaseSeconds(),
    );
  }

  // Scheduler

  startScheduler(): void {
    this.stopScheduler();
    // Between notes nothing sounds, yet the scheduler reads the context's clock.
    this.releaseContext = this.deps.keepContextRunning();
    this.schedulerIntervalId = this.deps.clock.setInterval(
      () => this.scheduleAhead(),
      SCHEDULER_INTERVAL_MS,
    );
  }

  stopScheduler(): void {
    if (this.schedulerIntervalId !== null) this.deps.clock.clearInterval(this.schedulerIntervalId);
    this.schedulerIntervalId = null;
    this.releaseContext?.();
    this.releaseContext = null;
  }

  scheduleAhead(): void {
    const context = this.cachedAudioContext;
    if (!this.config || !context || !this.isRunning()) return;
    if (context.state === 'closed') {
      this.stop();
      return;
    }
    if (context.state === 'suspended') {
      void context.resume().catch(() => undefined);
      return;
    }
    const T = ticksPerSecond(this.config.bpm);
    const sceneTicks = this.getTicksForScene(this.playbackState.currentSceneIndex);
    if (this.sceneTickOffset + (context.currentTime - this.sceneStartAudioTime) * T >= sceneTicks) {
      this.handleSceneBoundary();
    }
    if (!this.currentSceneScheduled) {
      this.scheduleSceneWebAudio();
      this.currentSceneScheduled = true;
    } else if (this.hasPendingLiveLoopBuffers) {
      this.retryPendingLiveLoops();
    }
  }

  handleSceneBoundary(): void {
    if (!this.config) return;
    const T = ticksPerSecond(this.config.bpm);
    const state = this.playbackState;
    const boundary =
      this.sceneStartAudioTime +
      (this.getTicksForScene(state.currentSceneIndex) - this.sceneTickOffset) / T;
    const next = Math.min(
      this.sceneCount() - 1,
      Math.max(0, this.pendingSceneChange ?? state.currentSceneIndex),
    );
    this.pendingSceneChange = null;
    this.sceneStartAudioTime = boundary;
    this.sceneTickOffset = 0;
    this.currentSceneScheduled = false;
    this.playbackState = {
      ...state,
      currentSceneIndex: next,
      currentTick: this.getSceneStartTick(next),
      pendingSceneIndex: null,
    };
  }

  private sceneScheduleConfig(
    sceneIndex: number,
    events: TimelineNoteEvent[],
  ): SceneScheduleConfig {
    const config = this.config as ProjectPlaybackConfig;
    return {
      noteEvents: events,
      bpm: config.bpm,
      sceneBars: this.getTicksForScene(sceneIndex) / TICKS_PER_BAR,
      sceneStartTick: this.getSceneStartTick(sceneIndex),
      getAudioBuffer: config.getAudioBuffer,
      getRootNote: config.getRootNote,
      getPlayMode: config.getPlayMode,
      getNativeSampleRate: config.getNativeSampleRate,
      getSoundGainMetadata: (soundId) => {
        const amplitude = config.getTNGEMetadata(soundId)?.['sound.amplitude'];
        return typeof amplitude === 'number' ? { 'sound.amplitude': amplitude } : null;
      },
      automationCurves: this.curveIndex,
      groupFxSendLevels: config.groupFxSendLevels,
      fxSettings: config.fxSettings,
      deviceName: config.deviceName,
      mode: 'playback',
      freeRunningLiveLoops: config.freeRunningLiveLoops,
      liveLoopPhaseSeconds: this.liveLoopPhaseSeconds,
    };
  }

  scheduleSceneWebAudio(): void {
    const context = this.cachedAudioContext;
    if (!this.config || !context) return;
    this.ensureSchedulerCaches();
    const sceneIndex = this.playbackState.currentSceneIndex;
    const events = this.eventsByScene.get(sceneIndex) ?? [];
    const sceneConfig = this.sceneScheduleConfig(sceneIndex, events);
    let sceneEvents: TimelineNoteEvent[];
    let loopEvents: TimelineNoteEvent[] = [];
    if (this.config.freeRunningLiveLoops) {
      loopEvents = events.filter((event) => event.isLoop && !event.isGhost);
      sceneEvents = events.filter((event) => !event.isLoop);
    } else {
      sceneEvents = mergeLoopEvents(events, this.curveIndex);
    }
    this.pendingLiveLoopConfig = sceneConfig;
    this.pendingLiveLoopEvents = loopEvents;
    this.retryPendingLiveLoops();
    this.deps.stopScheduledScene(this.activeSceneResult);
    this.activeSceneResult = null;
    if (sceneEvents.length === 0) return;
    const result = this.deps.scheduleScene(
      context,
      { ...sceneConfig, noteEvents: sceneEvents },
      this.sceneStartAudioTime,
      this.sceneTickOffset,
    );
    this.activeSceneResult = result;
    this.trackSources(result);
  }

  retryPendingLiveLoops(): void {
    const context = this.cachedAudioContext;
    const config = this.pendingLiveLoopConfig;
    if (!context || !config) return;
    for (const event of this.pendingLiveLoopEvents) {
      if (this.liveLoopBuffers.has(event.soundId)) continue;
      const buffer = config.getAudioBuffer(event.soundId);
      if (buffer) this.liveLoopBuffers.set(event.soundId, buffer);
    }
    const ready = this.pendingLiveLoopEvents.filter((event) =>
      this.liveLoopBuffers.has(event.soundId),
    );
    this.hasPendingLiveLoopBuffers = ready.length < this.pendingLiveLoopEvents.length;
    const active = this.activeLiveLoopEvents;
    const differs = ready.length !== active.length || ready.some((event, i) => event !== active[i]);
    if (!differs || ready.length === 0) return;
    const now = context.currentTime;
    const result = this.deps.scheduleScene(
      context,
      {
        ...config,
        noteEvents: ready,
        freeRunningLiveLoops: true,
        liveLoopPhaseSeconds: this.getCurrentLiveLoopPhaseSeconds(now),
      },
      now,
      0,
    );
    if (!result) return;
    const previous = this.activeLiveLoopResult;
    this.activeLiveLoopResult = result;
    this.activeLiveLoopEvents = ready;
    this.trackSources(result);
    this.deps.stopScheduledScene(previous);
  }

  private trackSources(scene: ScheduledScene | null): void {
    for (const voice of scene?.sources ?? []) {
      const source = voice.source;
      this.activeSources.add(source);
      source.onended = () => this.activeSources.delete(source);
    }
  }

  stopAllSources(): void {
    this.deps.stopScheduledScene(this.activeSceneResult);
    this.deps.stopScheduledScene(this.activeLiveLoopResult);
    this.activeSceneResult = null;
    this.activeLiveLoopResult = null;
    this.activeLiveLoopEvents = [];
    for (const source of this.activeSources) quietly(() => source.stop());
    this.activeSources.clear();
  }

  // Position tracking

  startPositionTracking(): void {
    this.stopPositionTracking();
    const frame = () => {
      const context = this.cachedAudioContext;
      if (!context || !this.isRunning()) {
        this.animationFrameId = null;
        return;
      }
      const T = ticksPerSecond(normalizeProjectBpm(this.config?.bpm ?? FALLBACK_TRACKING_BPM));
      const within = this.sceneTickOffset + (context.currentTime - this.sceneStartAudioTime) * T;
      const scene = this.playbackState.currentSceneIndex;
      const tick = this.getSceneStartTick(scene) + Math.floor(within);
      this.playbackState = { ...this.playbackState, currentTick: tick };
      this.onPositionUpdate?.(tick, scene, this.getLiveLoopVisualPhaseSeconds());
      this.animationFrameId = this.deps.clock.requestFrame(frame);
    };
    this.animationFrameId = this.deps.clock.requestFrame(frame);
  }

  stopPositionTracking(): void {
    if (this.animationFrameId !== null) this.deps.clock.cancelFrame(this.animationFrameId);
    this.animationFrameId = null;
  }

  dispose(): void {
    this.stop();
    this.config = null;
    this.onPositionUpdate = null;
  }
}

function quietly(action: () => void): void {
  try {
    action();
  } catch {
    // stopping or disconnecting twice is harmless
  }
}
