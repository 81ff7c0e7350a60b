// Records shared by the project player, the scene scheduler and the offline renders.
import type { FxSettings, GroupLetter } from '../../project-codec';
import type { TngeMetadata } from '../../audio';
import type { AutomationCurve, AutomationCurvesByGroup } from '../model/automation';
import type { GroupFxSendLevels } from '../model/groupMixer';
import type { TimelineNoteEvent } from '../model/timelineEvents';

export type PadPlayMode = 'oneshot' | 'key' | 'legato';

/** Per-sound facts from the pad-sample cache. */
export interface SoundSources {
  getAudioBuffer: (soundId: number) => AudioBuffer | null | undefined;
  getRootNote: (soundId: number) => number | null | undefined;
  getPlayMode: (soundId: number) => PadPlayMode | null | undefined;
  getNativeSampleRate: (soundId: number) => number | null | undefined;
}

export interface ProjectPlaybackConfig extends SoundSources {
  ticksPerScene: number | readonly number[];
  sceneCount: number;
  noteEvents: TimelineNoteEvent[];
  automationCurves: AutomationCurvesByGroup;
  bpm: number;
  getTNGEMetadata: (soundId: number) => TngeMetadata | null | undefined;
  fxSettings?: FxSettings | null;
  groupFxSendLevels?: GroupFxSendLevels;
  deviceName?: string;
  freeRunningLiveLoops?: boolean;
}

/** Curves indexed by group, then by parameter. */
export type CurveIndex = Map<GroupLetter, Map<number, AutomationCurve>>;

export interface SceneScheduleConfig extends SoundSources {
  noteEvents: TimelineNoteEvent[];
  bpm: number;
  sceneBars: number;
  sceneStartTick: number;
  getSoundGainMetadata: (soundId: number) => { 'sound.amplitude'?: number } | null | undefined;
  automationCurves: CurveIndex;
  groupFxSendLevels?: GroupFxSendLevels;
  fxSettings?: FxSettings | null;
  deviceName?: string;
  mode?: 'playback' | 'export';
  freeRunningLiveLoops?: boolean;
  liveLoopPhaseSeconds?: number;
}

export interface FxChain {
  input: AudioNode;
  output: AudioNode;
  nodes: AudioNode[];
  oscillators: OscillatorNode[];
}

export interface ScheduledVoice {
  source: AudioBufferSourceNode;
  gainNode: GainNode;
  lpfNode: BiquadFilterNode;
  hpfNode: BiquadFilterNode;
  panNode: StereoPannerNode;
  fxSendGain: GainNode;
  /** Audio time the source stops (Infinity for a free-running live loop). */
  endsAt: number;
}

export interface ScheduledScene {
  sources: ScheduledVoice[];
  durationSeconds: number;
  masterGain: GainNode;
  fxSendBus: GainNode;
  fxReturnGain: GainNode;
  effectChain: FxChain | null;
}

export interface PlaybackState {
  isPlaying: boolean;
  isPaused: boolean;
  currentTick: number;
  currentSceneIndex: number;
  pendingSceneIndex: number | null;
  duration: number;
  startTime: number;
  pausedAt: number;
}
