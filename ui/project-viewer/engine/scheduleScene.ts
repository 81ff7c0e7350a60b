// One scene's voices on a Web Audio graph (live or offline): a master bus, the effect
// send and return, and a filtered, panned voice per note event.
import { getStretchedSegment } from '../../audio';
import {
  type AutomationCurve,
  AutomationParam,
  envelopeRampSeconds,
  hpfCutoffHz,
  lpfCutoffHz,
  panPosition,
} from '../model/automation';
import { buildFxChain, disposeFxChain } from './fxChains';
import type { ScheduledScene, ScheduledVoice, SceneScheduleConfig } from './types';
import {
  computeClipCutoffs,
  curveValue,
  eventBaseGain,
  eventEndTick,
  eventGroup,
  eventPlaybackRate,
  isValidTempo,
  sceneSeconds,
  ticksPerSecond,
  voiceRegion,
} from './voiceRules';

const BUTTERWORTH_Q = 0.7071;
const OPEN_LPF_HZ = 20000;
const OPEN_HPF_HZ = 20;

const quietly = (action: () => void) => {
  try {
    action();
  } catch {
    // a node that is already stopped or disconnected needs nothing more
  }
};

interface SceneBuses {
  master: AudioNode;
  fxSendBus: AudioNode;
}

/**
 * Builds the voices of the scene's events; returns those that will sound. With `startWindow`
 * only the voices starting in [from, to) are built, so a long offline render can add them as
 * it reaches them (note cut-offs still see every event of the scene).
 */
export function scheduleNoteEvents(
  context: BaseAudioContext,
  config: SceneScheduleConfig,
  buses: SceneBuses,
  startAudioTime: number,
  tickOffset: number,
  startWindow?: readonly [number, number],
): ScheduledVoice[] {
  const T = ticksPerSecond(config.bpm);
  const S = config.sceneStartTick;
  const O = tickOffset;
  const cutoffs = computeClipCutoffs(config.noteEvents, config.getPlayMode);
  const voices: ScheduledVoice[] = [];
  const curves = config.automationCurves;
  for (const event of config.noteEvents) {
    const d = event.tick - S;
    let elapsedTicks = 0;
    if (d < O) {
      if (!(event.isLoop && event.clipEndTick - S > O)) continue;
      elapsedTicks = O - d;
    }
    const delay = elapsedTicks > 0 ? 0 : (d - O) / T;
    const start = startAudioTime + delay;
    if (startWindow && !(start >= startWindow[0] && start < startWindow[1])) continue;
    const buffer = config.getAudioBuffer(event.soundId);
    if (!buffer) continue;
    const playMode = config.getPlayMode(event.soundId);
    const endTick = eventEndTick(event, cutoffs, playMode);
    const playSeconds = (endTick - S - O) / T - delay;
    if (playSeconds <= 0) continue;

    const group = eventGroup(event);
    const read = (param: AutomationParam) => curveValue(curves, group, param, event.tick);
    const rate = eventPlaybackRate(event, config.getRootNote(event.soundId), curves);
    const baseGain = eventBaseGain(event, config);
    const level = read(AutomationParam.Level);
    const gainValue = baseGain * (level === undefined ? 1 : level / 127);

    const region = voiceRegion(
      event,
      buffer,
      config.getNativeSampleRate(event.soundId),
      config.bpm,
    );
    let playBuffer: AudioBuffer = buffer;
    let regionStart = region.trimStartSeconds;
    let regionLength = region.availableSeconds;
    if (region.stretchFactor !== 1 && region.availableSeconds > 0) {
      playBuffer = getStretchedSegment(
        buffer,
        region.trimStartSeconds,
        region.availableSeconds,
        region.stretchFactor,
      );
      regionStart = 0;
      regionLength = playBuffer.duration;
    }
    if (regionLength <= 0) continue;

    const source = context.createBufferSource();
    source.buffer = playBuffer;
    source.playbackRate.value = rate;
    const lpfNode = context.createBiquadFilter();
    lpfNode.type = 'lowpass';
    lpfNode.Q.value = BUTTERWORTH_Q;
    const lpf = read(AutomationParam.Lpf);
    lpfNode.frequency.value = lpf === undefined ? OPEN_LPF_HZ : lpfCutoffHz(lpf);
    const hpfNode = context.createBiquadFilter();
    hpfNode.type = 'highpass';
    hpfNode.Q.value = BUTTERWORTH_Q;
    const hpf = read(AutomationParam.Hpf);
    hpfNode.frequency.value = hpf === undefined ? OPEN_HPF_HZ : hpfCutoffHz(hpf);
    const gainNode = context.createGain();
    const panNode = context.createStereoPanner();
    const pan = read(AutomationParam.Pan);
    panNode.pan.value = pan === undefined ? 0 : panPosition(pan);
    const fxSendGain = context.createGain();
    const sendCurve = read(AutomationParam.FxSend);
    fxSendGain.gain.value =
      sendCurve !== undefined ? sendCurve / 127 : (config.groupFxSendLevels?.[group] ?? 0);
    source
      .connect(lpfNode)
      .connect(hpfNode)
      .connect(gainNode)
      .connect(panNode)
      .connect(buses.master);
    panNode.connect(fxSendGain).connect(buses.fxSendBus);

    const end = start + playSeconds;
    const attack = envelopeRampSeconds(read(AutomationParam.Attack));
    const release = envelopeRampSeconds(read(AutomationParam.Release));
    if (attack > 0) {
      gainNode.gain.setValueAtTime(0, start);
      gainNode.gain.linearRampToValueAtTime(gainValue, start + attack);
    } else {
      gainNode.gain.setValueAtTime(gainValue, start);
    }
    if (release > 0) {
      gainNode.gain.setValueAtTime(gainValue, Math.max(start, end - release));
      gainNode.gain.linearRampToValueAtTime(0, end);
    }

    applyAutomationInsideNote(
      config.automationCurves.get(group),
      event.tick,
      endTick,
      start,
      T,
      baseGain,
      {
        gainNode,
        lpfNode,
        hpfNode,
        panNode,
        fxSendGain,
      },
    );

    let endsAt: number;
    if (event.isLoop) {
      source.loop = true;
      source.loopStart = regionStart;
      source.loopEnd = Math.min(regionStart + regionLength, playBuffer.duration);
      const phase = config.freeRunningLiveLoops
        ? (config.liveLoopPhaseSeconds ?? 0)
        : elapsedTicks / T;
      const offset = (phase * rate) % regionLength;
      source.start(start, regionStart + offset);
      if (!config.freeRunningLiveLoops) source.stop(end);
      endsAt = config.freeRunningLiveLoops ? Infinity : end;
    } else {
      source.start(start, regionStart);
      endsAt = start + Math.min(playSeconds, regionLength / rate);
      source.stop(endsAt);
    }
    voices.push({ source, gainNode, lpfNode, hpfNode, panNode, fxSendGain, endsAt });
  }
  return voices;
}

function applyAutomationInsideNote(
  curves: Map<number, AutomationCurve> | undefined,
  fromTick: number,
  toTick: number,
  start: number,
  T: number,
  baseGain: number,
  nodes: Omit<ScheduledVoice, 'source' | 'endsAt'>,
): void {
  if (!curves) return;
  const targets: [AutomationParam, (value: number, at: number) => void][] = [
    [AutomationParam.Lpf, (v, at) => nodes.lpfNode.frequency.setValueAtTime(lpfCutoffHz(v), at)],
    [AutomationParam.Hpf, (v, at) => nodes.hpfNode.frequency.setValueAtTime(hpfCutoffHz(v), at)],
    [AutomationParam.Pan, (v, at) => nodes.panNode.pan.setValueAtTime(panPosition(v), at)],
    [
      AutomationParam.Level,
      (v, at) => nodes.gainNode.gain.setValueAtTime(baseGain * (v / 127), at),
    ],
    [AutomationParam.FxSend, (v, at) => nodes.fxSendGain.gain.setValueAtTime(v / 127, at)],
  ];
  for (const [param, apply] of targets) {
    for (const point of curves.get(param)?.points ?? []) {
      if (point.tick > fromTick && point.tick < toTick)
        apply(point.value, start + (point.tick - fromTick) / T);
    }
  }
}

/** The scene's graph and voices from `startAudioTime`, `tickOffset` ticks into the scene. */
export function scheduleScene(
  context: BaseAudioContext,
  config: SceneScheduleConfig,
  startAudioTime = 0,
  tickOffset = 0,
): ScheduledScene | null {
  if (config.noteEvents.length === 0 || !isValidTempo(config.bpm)) return null;
  const masterGain = context.createGain();
  const groups = new Set(config.noteEvents.map(eventGroup)).size;
  masterGain.gain.value =
    (config.mode ?? 'playback') === 'playback' && groups > 1 ? 1 / Math.sqrt(groups) : 1;
  masterGain.connect(context.destination);
  const fxSendBus = context.createGain();
  const fxReturnGain = context.createGain();
  fxReturnGain.connect(masterGain);
  const effectChain = buildFxChain(context, config.fxSettings, config.deviceName);
  if (effectChain) {
    fxSendBus.connect(effectChain.input);
    effectChain.output.connect(fxReturnGain);
  }
  const scene: ScheduledScene = {
    sources: [],
    durationSeconds: sceneSeconds(config.sceneBars, config.bpm),
    masterGain,
    fxSendBus,
    fxReturnGain,
    effectChain,
  };
  scene.sources = scheduleNoteEvents(
    context,
    config,
    { master: masterGain, fxSendBus },
    startAudioTime,
    tickOffset,
  );
  if (scene.sources.length === 0) {
    stopScheduledScene(scene);
    return null;
  }
  return scene;
}

export function stopVoice(voice: ScheduledVoice): void {
  quietly(() => voice.source.stop());
  disconnectVoice(voice);
}

/** Takes a voice off the graph; for one already stopped, this is all that is left to do. */
export function disconnectVoice(voice: ScheduledVoice): void {
  for (const node of [
    voice.source,
    voice.lpfNode,
    voice.hpfNode,
    voice.gainNode,
    voice.panNode,
    voice.fxSendGain,
  ]) {
    quietly(() => node.disconnect());
  }
}

export function stopScheduledScene(scene: ScheduledScene | null | undefined): void {
  if (!scene) return;
  for (const voice of scene.sources) stopVoice(voice);
  disposeFxChain(scene.effectChain);
  for (const node of [scene.masterGain, scene.fxSendBus, scene.fxReturnGain])
    quietly(() => node.disconnect());
}
