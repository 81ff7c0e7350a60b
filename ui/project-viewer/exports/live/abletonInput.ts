// What the Live Set export reads from a decoded project and the sound cache.
import {
  GROUP_LETTERS,
  OFFSET_NOT_APPLICABLE,
  normalizeProjectBpm,
  type GroupLetter,
  type ProjectModel,
  type ProjectPad,
} from '../../../project-codec';
import { groupFxSendLevels } from '../../model/groupMixer';
import { barsPerSceneFromPatterns } from '../../model/sceneLengths';
import { buildGroupTimelineEvents } from '../../model/timelineEvents';
import type { AbletonExportInput, AbletonGroupMixer, AbletonPadSource } from './liveSet';

export interface AbletonSounds {
  getAudioBuffer(soundId: number): AudioBuffer | null | undefined;
  getRootNote(soundId: number): number | null | undefined;
  getNativeSampleRate(soundId: number): number | null | undefined;
}

const MIXER_BLOCK = 12;
const usable = (v: number | undefined) => (typeof v === 'number' && v >= 0 ? v : null);

export function abletonGroupMixer(params: readonly number[] | undefined): AbletonGroupMixer {
  const list = params ?? [];
  return Object.fromEntries(
    GROUP_LETTERS.map((g, i) => [
      g,
      {
        level: usable(list[i * MIXER_BLOCK]),
        fxSend: usable(list[i * MIXER_BLOCK + 5]),
        pan: usable(list[i * MIXER_BLOCK + 8]),
      },
    ]),
  ) as AbletonGroupMixer;
}

const offsetOrZero = (v: number) => (v === OFFSET_NOT_APPLICABLE ? 0 : v);
const hasTrim = (pad: ProjectPad) =>
  [pad.startOffset, pad.endOffset].some((v) => v > 0 && v !== OFFSET_NOT_APPLICABLE);

/** The decoded buffer's frames per native frame, for sounds whose trim must be carried over. */
function trimRatio(sounds: AbletonSounds, soundId: number): number {
  const buffer = sounds.getAudioBuffer(soundId);
  const native = sounds.getNativeSampleRate(soundId);
  if (!buffer || typeof native !== 'number' || !(native > 0)) return 1;
  return buffer.sampleRate / native;
}

function padSource(pad: ProjectPad, sounds: AbletonSounds): AbletonPadSource {
  const ratio = hasTrim(pad) ? trimRatio(sounds, pad.soundId) : 1;
  const frames = (v: number) => (ratio === 1 ? v : Math.round(v * ratio));
  return {
    padAddress: (pad.padNumber ?? 1) - 1,
    soundId: pad.soundId,
    soundName: pad.soundName || `Sound ${pad.soundId}`,
    rootNote: sounds.getRootNote(pad.soundId) ?? pad.midiNote ?? 60,
    envelopeAttackRaw: 0,
    envelopeReleaseRaw: pad.envelopeRelease ?? 255,
    trimStartFrames: frames(offsetOrZero(pad.startOffset)),
    trimEndFrames: frames(offsetOrZero(pad.endOffset)),
    chokeGroup: pad.chokeGroup ?? 0,
    midiNote: pad.midiNote ?? 60,
    transposeKey: 0,
    volume: pad.volume ?? 100,
    pan: pad.unknown1?.[0] ?? 0,
  };
}

export function buildAbletonInput(
  project: ProjectModel,
  sounds: AbletonSounds,
  deviceModel: string | null,
  toolVersion?: string,
): Omit<AbletonExportInput, 'resolveWav'> {
  const barsPerScene = barsPerSceneFromPatterns(project.scenes, project.patterns);
  const byGroup = <T>(make: (g: GroupLetter) => T) =>
    Object.fromEntries(GROUP_LETTERS.map((g) => [g, make(g)])) as Record<GroupLetter, T>;
  const sends = groupFxSendLevels(project.settings);
  return {
    projectName: project.name || 'Untitled Project',
    bpm: normalizeProjectBpm(project.settings.bpm),
    barsPerScene,
    noteEventsByGroup: byGroup((g) => buildGroupTimelineEvents(project, g, barsPerScene)),
    padsByGroup: byGroup((g) =>
      project.groups[g].filter((pad) => pad.soundId > 0).map((pad) => padSource(pad, sounds)),
    ),
    groupSendLevels: byGroup((g) => sends[g] ?? null),
    groupMixer: abletonGroupMixer(project.settings.params),
    deviceModel,
    toolVersion,
  };
}
