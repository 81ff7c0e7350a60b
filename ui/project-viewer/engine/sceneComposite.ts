// Mono mixdowns of one scene's events computed in plain arrays (no audio graph), which the
// timeline draws behind pattern blocks and plays as block previews.
import { bufferFromChannels, getStretchedSegment } from '../../audio';
import { AutomationParam } from '../model/automation';
import type { TimelineNoteEvent } from '../model/timelineEvents';
import type { CurveIndex, SceneScheduleConfig, SoundSources } from './types';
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

export const COMPOSITE_RATE = 44100;

export interface SceneCompositeInputs extends SoundSources {
  noteEvents: readonly TimelineNoteEvent[];
  bpm: number;
  sceneBars: number;
  sceneStartTick: number;
  automationCurves: CurveIndex;
  getSoundGainMetadata?: SceneScheduleConfig['getSoundGainMetadata'];
  liveLoopPhaseSeconds?: number;
}

/** Channel 0 of the part of the sound a voice reads, at the buffer's own rate. */
function voiceSamples(
  event: TimelineNoteEvent,
  buffer: AudioBuffer,
  inputs: SceneCompositeInputs,
): Float32Array {
  const region = voiceRegion(event, buffer, inputs.getNativeSampleRate(event.soundId), inputs.bpm);
  if (region.stretchFactor !== 1 && region.availableSeconds > 0) {
    return getStretchedSegment(
      buffer,
      region.trimStartSeconds,
      region.availableSeconds,
      region.stretchFactor,
    ).getChannelData(0);
  }
  const channel = buffer.getChannelData(0);
  if (event.trimStart === undefined && event.trimLength === undefined) return channel;
  const from = Math.round(region.trimStartSeconds * buffer.sampleRate);
  const to = from + Math.round(region.availableSeconds * buffer.sampleRate);
  return channel.subarray(Math.min(from, channel.length), Math.min(to, channel.length));
}

export function renderSceneComposite(inputs: SceneCompositeInputs): AudioBuffer | null {
  const events = inputs.noteEvents;
  if (events.length === 0 || !isValidTempo(inputs.bpm)) return null;
  const T = ticksPerSecond(inputs.bpm);
  const length = Math.ceil(sceneSeconds(inputs.sceneBars, inputs.bpm) * COMPOSITE_RATE);
  const out = new Float32Array(length);
  const cutoffs = computeClipCutoffs(events, inputs.getPlayMode);
  const config = {
    getSoundGainMetadata: inputs.getSoundGainMetadata ?? (() => null),
    automationCurves: inputs.automationCurves,
  };
  let audible = false;
  for (const event of events) {
    const buffer = inputs.getAudioBuffer(event.soundId);
    if (!buffer) continue;
    const startFrame = Math.round(((event.tick - inputs.sceneStartTick) / T) * COMPOSITE_RATE);
    if (startFrame < 0 || startFrame >= length) continue;
    const source = voiceSamples(event, buffer, inputs);
    if (source.length === 0) continue;
    const rate = eventPlaybackRate(
      event,
      inputs.getRootNote(event.soundId),
      inputs.automationCurves,
      false,
    );
    const level = curveValue(
      inputs.automationCurves,
      eventGroup(event),
      AutomationParam.Level,
      event.tick,
    );
    const gain = eventBaseGain(event, config) * (level === undefined ? 1 : level / 127);
    const step = (buffer.sampleRate / COMPOSITE_RATE) * rate;
    const endTick = eventEndTick(event, cutoffs, inputs.getPlayMode(event.soundId));
    let frames = Math.round(((endTick - event.tick) / T) * COMPOSITE_RATE);
    if (!event.isLoop) frames = Math.min(frames, Math.ceil(source.length / step));
    frames = Math.min(frames, length - startFrame);
    let position = 0;
    if (event.isLoop) {
      const phase = inputs.liveLoopPhaseSeconds ?? 0;
      position = Math.floor(phase * buffer.sampleRate * rate) % source.length;
    }
    for (let i = 0; i < frames; i++) {
      let index = Math.round(position);
      if (event.isLoop) index %= source.length;
      else if (index >= source.length) break;
      out[startFrame + i] += source[index] * gain;
      if (gain !== 0 && source[index] !== 0) audible = true;
      position += step;
    }
  }
  if (!audible) return null;
  const groups = new Set(events.map(eventGroup)).size;
  const scale = groups > 1 ? 1 / Math.sqrt(groups) : 1;
  for (let i = 0; i < length; i++) {
    const value = out[i] * scale;
    out[i] = value > 1 || value < -1 ? Math.tanh(value) : value;
  }
  return bufferFromChannels([out], COMPOSITE_RATE);
}
