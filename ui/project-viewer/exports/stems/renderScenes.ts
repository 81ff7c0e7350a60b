// Offline renders of a range of scenes through the player's own voice code, at a rate that
// keeps repitched notes clean, resampled afterwards to the rate asked for.
import {
  GROUP_LETTERS,
  normalizeProjectBpm,
  type FxSettings,
  type GroupLetter,
} from '../../../project-codec';
import { resampledLength } from '../../../audio';
import { AutomationParam, type AutomationCurve } from '../../model/automation';
import type { GroupFxSendLevels } from '../../model/groupMixer';
import type { TimelineNoteEvent } from '../../model/timelineEvents';
import { MasterFxType, buildFxChain, disposeFxChain } from '../../engine/fxChains';
import { mergeLoopEvents } from '../../engine/mergeLoopEvents';
import { disconnectVoice, scheduleNoteEvents } from '../../engine/scheduleScene';
import type {
  CurveIndex,
  SceneScheduleConfig,
  ScheduledVoice,
  SoundSources,
} from '../../engine/types';
import { sceneSeconds } from '../../engine/voiceRules';

/** Repitched sounds are rendered at this rate so their highs do not fold back. */
export const OVERSAMPLED_RATE = 88200;
/** Voices are built a window at a time, this long before their window begins. */
const BUILD_WINDOW_SECONDS = 2;
const BUILD_LEAD_SECONDS = 0.5;
/** A stopped voice's filters have rung out long before this (and its release ended at stop). */
const VOICE_RING_OUT_SECONDS = 1;
/** Offline renders pause only on these frame boundaries. */
const RENDER_QUANTUM = 128;
const DELAY_FEEDBACK_PARAM = 17;

export interface RenderCallbacks extends SoundSources {
  getSoundGainMetadata: SceneScheduleConfig['getSoundGainMetadata'];
}

export interface StemExportSource {
  noteEventsByGroup: Partial<Record<GroupLetter, TimelineNoteEvent[]>>;
  bpm: number;
  barsPerScene: number[];
  ticksPerScene: number[];
  automationCurves: Partial<Record<GroupLetter, AutomationCurve[]>>;
  groupFxSendLevels: GroupFxSendLevels;
  fxSettings: FxSettings | null;
  deviceName: string;
  padSoundNames: Partial<Record<GroupLetter, Record<number, string>>>;
  callbacks: RenderCallbacks;
}

export interface RenderScene {
  noteEvents: TimelineNoteEvent[];
  sceneBars: number;
  sceneStartTick: number;
}

export function curveIndexOf(curves: StemExportSource['automationCurves']): CurveIndex {
  return new Map(
    GROUP_LETTERS.map((group) => [
      group,
      new Map((curves[group] ?? []).map((curve) => [curve.ccType, curve])),
    ]),
  );
}

/** Seconds of effect tail a wet render keeps after the last scene. */
export function fxTailSeconds(settings: FxSettings | null | undefined): number {
  const type = settings?.effectType ?? MasterFxType.OFF;
  if (type === MasterFxType.OFF || type < 0 || type > MasterFxType.PHA) return 0;
  if (type === MasterFxType.DLY) {
    const feedback = settings?.params[DELAY_FEEDBACK_PARAM];
    return typeof feedback === 'number' && Number.isFinite(feedback) && feedback > 0.5 ? 8 : 4;
  }
  return 4;
}

/** The oversampled rate whenever anything plays off its root pitch, else the target (≤ 88.2 kHz). */
export function chooseRenderSampleRate(
  noteEventsByGroup: StemExportSource['noteEventsByGroup'],
  automationCurves: StemExportSource['automationCurves'],
  targetRate: number,
  getRootNote: (soundId: number) => number | null | undefined,
  bpm?: number,
): number {
  if (bpm !== undefined && !(Number.isFinite(bpm) && bpm > 0)) return OVERSAMPLED_RATE;
  for (const group of GROUP_LETTERS) {
    for (const event of noteEventsByGroup[group] ?? []) {
      if ((event.padPitchFine ?? 0) !== 0) return OVERSAMPLED_RATE;
      const root = getRootNote(event.soundId);
      if (typeof root === 'number' && event.midiNote !== root) return OVERSAMPLED_RATE;
    }
    for (const curve of automationCurves[group] ?? []) {
      const neutral =
        curve.ccType === AutomationParam.Pitch || curve.ccType === AutomationParam.Tune
          ? 64
          : curve.ccType === AutomationParam.Time
            ? 60
            : null;
      if (neutral !== null && curve.points.some((point) => point.value !== neutral))
        return OVERSAMPLED_RATE;
    }
  }
  return Math.min(targetRate, OVERSAMPLED_RATE);
}

/** The scenes of a range with the notes of one group (or all, for the mix) or one pad. */
export function buildRenderScenes(
  source: StemExportSource,
  group: GroupLetter | null,
  sceneRange: readonly [number, number],
  padIndex: number | null = null,
): RenderScene[] {
  const [first, last] = sceneRange;
  const groups = group ? [group] : GROUP_LETTERS;
  const picked = groups
    .flatMap((g) => source.noteEventsByGroup[g] ?? [])
    .filter(
      (event) =>
        event.sceneIndex >= first &&
        event.sceneIndex <= last &&
        (padIndex === null || event.padAddress === padIndex),
    );
  const merged = mergeLoopEvents(picked, curveIndexOf(source.automationCurves));
  const scenes: RenderScene[] = [];
  for (let scene = first; scene <= last; scene++) {
    let start = 0;
    for (let earlier = 0; earlier < scene; earlier++) start += source.ticksPerScene[earlier] ?? 0;
    scenes.push({
      noteEvents: merged.filter((event) => event.sceneIndex === scene),
      sceneBars: source.barsPerScene[scene] ?? 1,
      sceneStartTick: start,
    });
  }
  return scenes;
}

export interface OfflineRenderRequest extends RenderCallbacks {
  scenes: RenderScene[];
  bpm: number;
  automationCurves: CurveIndex;
  groupFxSendLevels?: GroupFxSendLevels;
  fxSettings?: FxSettings | null;
  deviceName?: string;
  sampleRate?: number;
  tailSec?: number;
  mode?: 'playback' | 'export';
  /** Made injectable so tests can count the graph; the browser's by default. */
  createContext?: (channels: number, frames: number, rate: number) => OfflineAudioContext;
}

const browserOfflineContext = (channels: number, frames: number, rate: number) =>
  new OfflineAudioContext(channels, frames, rate);

/** All scenes back to back on one offline graph; null when nothing sounds. */
export async function renderScenesOffline(
  request: OfflineRenderRequest,
): Promise<AudioBuffer | null> {
  const bpm = normalizeProjectBpm(request.bpm);
  const { scenes } = request;
  if (scenes.length === 0 || scenes.every((scene) => scene.noteEvents.length === 0)) return null;
  const rate = request.sampleRate ?? OVERSAMPLED_RATE;
  const tail = request.tailSec ?? fxTailSeconds(request.fxSettings);
  const starts: number[] = [];
  let total = 0;
  for (const scene of scenes) {
    starts.push(total);
    total += sceneSeconds(scene.sceneBars, bpm);
  }
  const frames = Math.max(1, Math.ceil((total + tail) * rate));
  const context = (request.createContext ?? browserOfflineContext)(2, frames, rate);
  const groups = new Set(scenes.flatMap((s) => s.noteEvents.map((e) => e.patternName[0]))).size;
  const master = context.createGain();
  master.gain.value =
    (request.mode ?? 'export') === 'playback' && groups > 1 ? 1 / Math.sqrt(groups) : 1;
  master.connect(context.destination);
  const fxSendBus = context.createGain();
  const fxReturn = context.createGain();
  fxReturn.connect(master);
  const chain = buildFxChain(context, request.fxSettings, request.deviceName);
  if (chain) {
    fxSendBus.connect(chain.input);
    chain.output.connect(fxReturn);
  }
  const configs = scenes.map((scene): SceneScheduleConfig => ({
    noteEvents: scene.noteEvents,
    bpm,
    sceneBars: scene.sceneBars,
    sceneStartTick: scene.sceneStartTick,
    getAudioBuffer: request.getAudioBuffer,
    getRootNote: request.getRootNote,
    getPlayMode: request.getPlayMode,
    getNativeSampleRate: request.getNativeSampleRate,
    getSoundGainMetadata: request.getSoundGainMetadata,
    automationCurves: request.automationCurves,
    groupFxSendLevels: request.groupFxSendLevels,
    fxSettings: request.fxSettings,
    deviceName: request.deviceName,
    mode: request.mode ?? 'export',
  }));
  // Every voice built up front would be processed by the graph for the whole render, making
  // the render time grow with voices × length. Instead each window's voices are added a
  // little before the render reaches them, and voices long silent are let go.
  let built = 0;
  const sounding: ScheduledVoice[] = [];
  const buildWindow = (from: number, to: number) => {
    configs.forEach((config, k) => {
      if (starts[k] >= to) return;
      const added = scheduleNoteEvents(context, config, { master, fxSendBus }, starts[k], 0, [
        from,
        to,
      ]);
      built += added.length;
      sounding.push(...added);
    });
  };
  const releaseSilentVoices = (now: number) => {
    let kept = 0;
    for (const voice of sounding) {
      if (voice.endsAt + VOICE_RING_OUT_SECONDS < now) disconnectVoice(voice);
      else sounding[kept++] = voice;
    }
    sounding.length = kept;
  };
  const windows = renderWindows(total, frames, rate);
  let failure: unknown = null;
  windows.forEach((window, i) => {
    if (i === 0) {
      buildWindow(window.from, window.to);
      return;
    }
    // a pause the context refuses would silently drop this window's notes: fail instead
    void context.suspend(window.buildAt).then(
      () => {
        try {
          if (failure === null) {
            releaseSilentVoices(window.buildAt);
            buildWindow(window.from, window.to);
          }
        } catch (error) {
          failure = error;
        }
        return context.resume();
      },
      (error: unknown) => {
        failure ??= error;
      },
    );
  });
  let rendered: AudioBuffer;
  try {
    rendered = await context.startRendering();
  } finally {
    for (const voice of sounding) disconnectVoice(voice);
    disposeFxChain(chain);
  }
  if (failure !== null) throw failure;
  return built === 0 ? null : rendered;
}

interface RenderWindow {
  /** Render time the window's voices are built at, on a render-quantum boundary. */
  buildAt: number;
  from: number;
  to: number;
}

/** Windows of voice start times covering the render; the last one is open-ended. */
export function renderWindows(totalSeconds: number, frames: number, rate: number): RenderWindow[] {
  const windows: RenderWindow[] = [{ buildAt: 0, from: -Infinity, to: BUILD_WINDOW_SECONDS }];
  for (let from = BUILD_WINDOW_SECONDS; from < totalSeconds; from += BUILD_WINDOW_SECONDS) {
    const frame =
      Math.floor(((from - BUILD_LEAD_SECONDS) * rate) / RENDER_QUANTUM) * RENDER_QUANTUM;
    if (frame <= 0 || frame >= frames) break;
    windows.push({ buildAt: frame / rate, from, to: from + BUILD_WINDOW_SECONDS });
  }
  windows[windows.length - 1].to = Infinity;
  return windows;
}

/** The buffer at `rate`: itself when the rates agree, else re-rendered by an offline context. */
export async function resampleAudioBuffer(
  buffer: AudioBuffer,
  rate: number,
  createContext: OfflineRenderRequest['createContext'] = browserOfflineContext,
): Promise<AudioBuffer> {
  if (buffer.sampleRate === rate) return buffer;
  const frames = resampledLength(buffer.length, buffer.sampleRate, rate);
  const context = createContext(buffer.numberOfChannels, frames, rate);
  const source = context.createBufferSource();
  source.buffer = buffer;
  source.connect(context.destination);
  source.start(0);
  return context.startRendering();
}
