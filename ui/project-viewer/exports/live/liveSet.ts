// A project as a Live Set: one group track with a drum-rack MIDI track per group, a rack
// cell per pad with its sample, and one clip per scene; plus the sidecar that records
// where every pad came from.
import {
  GROUP_LETTERS,
  TICKS_PER_BAR,
  TICKS_PER_BEAT,
  type GroupLetter,
} from '../../../project-codec';
import type { TimelineNoteEvent } from '../../model/timelineEvents';
import { drumGroupDevice, type RackCell } from './alsDrumRack';
import {
  MAX_VOLUME,
  MIN_VOLUME,
  followAction,
  mixerParam,
  node,
  param,
  trackViewAttributes,
  value,
  withId,
} from './alsBlocks';
import { AlsIdAllocator } from './alsIds';
import { AlsSampleCollector } from './alsSamples';
import { type ClipNote, type SceneClip, groupTrack, midiTrack } from './alsTracks';
import { type XmlNode, serializeXml, xmlElement } from './xml';

export interface AbletonPadSource {
  padAddress: number;
  soundId: number;
  soundName: string;
  rootNote: number;
  envelopeAttackRaw: number;
  envelopeReleaseRaw?: number;
  trimStartFrames: number;
  trimEndFrames: number;
  chokeGroup: number;
  midiNote: number;
  transposeKey: number;
  volume?: number;
  pan: number;
}

export interface GroupMixerValues {
  level: number | null;
  fxSend: number | null;
  pan: number | null;
}
export type AbletonGroupMixer = Record<GroupLetter, GroupMixerValues>;

export interface AbletonExportInput {
  projectName: string;
  bpm: number;
  barsPerScene: number[];
  noteEventsByGroup: Partial<Record<GroupLetter, TimelineNoteEvent[]>>;
  padsByGroup: Partial<Record<GroupLetter, AbletonPadSource[]>>;
  groupSendLevels: Partial<Record<GroupLetter, number | null>>;
  groupMixer?: AbletonGroupMixer | null;
  deviceModel: string | null;
  resolveWav: (soundId: number) => Uint8Array | null | undefined;
  toolVersion?: string;
  /** The export's time; now by default. */
  exportedAt?: Date;
}

export interface LiveSetBundle {
  alsXml: string;
  samples: Map<string, Uint8Array>;
  trackCount: number;
  sceneCount: number;
  missingSamples: number[];
  sidecarBytes: Uint8Array;
  uniqueSampleCount: number;
}

export const MIN_LIVE_SCENES = 8;
/** Rack notes of pads 0 … 11, key rows from the top of the device. */
const RACK_NOTES = [48, 49, 50, 44, 45, 46, 40, 41, 42, 36, 37, 38];
export const rackNote = (padAddress: number) => RACK_NOTES[padAddress] ?? 36;
const MIN_NOTE_BEATS = 0.0625;

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** The envelope curve of the device's 0 … 255 time bytes, in milliseconds. */
export function envelopeMs(raw: number, max: number): number {
  const r = clamp(raw, 0, 255) / 255;
  const ms = 0.1 + ((max - 0.1) * (Math.exp(4 * r) - 1)) / (Math.exp(4) - 1);
  return clamp(ms, 0.1, 20000);
}

export function releaseMs(raw: number | undefined): number {
  return typeof raw === 'number' && Number.isFinite(raw) ? envelopeMs(raw, 4000) : 100;
}

export function padGain(volume: number | undefined): number {
  if (typeof volume !== 'number' || !Number.isFinite(volume) || volume < 0) return 1;
  return 10 ** (((volume / 163) * 12 - 6) / 20);
}

export function padPan(byte: number): number {
  const signed = byte >= 128 && byte <= 255 ? byte - 256 : byte;
  return clamp(signed / 16, -1, 1);
}

/** Where the Simpler plays: the trim region when it lies inside the sample. */
export function sampleRegion(frames: number, trimStart: number, trimEnd: number) {
  const inside = trimStart < frames;
  const start = inside ? trimStart : 0;
  const end = inside && trimEnd > start ? Math.min(frames, trimEnd) : frames;
  return { start, end };
}

export function patternLabel(patternName: string, group: GroupLetter): string {
  const match = /^([a-d])(\d+)$/i.exec(patternName);
  if (!match) return `${group.toUpperCase()}.??`;
  return `${match[1].toUpperCase()}.${match[2].padStart(2, '0')}`;
}

const sceneName = (index: number) => `S.${String(index + 1).padStart(2, '0')}`;

function sceneClips(
  events: TimelineNoteEvent[],
  group: GroupLetter,
  barsPerScene: number[],
): SceneClip[] {
  const clips: SceneClip[] = [];
  let startTick = 0;
  barsPerScene.forEach((bars, sceneIndex) => {
    const beats = bars * 4;
    const inScene = events.filter((e) => e.sceneIndex === sceneIndex && e.tick >= startTick);
    if (inScene.length > 0) {
      const loopsWritten = new Set<number>();
      const notes: ClipNote[] = [];
      for (const event of inScene) {
        if (event.isLoop) {
          if (loopsWritten.has(event.padAddress)) continue;
          loopsWritten.add(event.padAddress);
        }
        notes.push({
          key: rackNote(event.padAddress),
          time: (event.tick - startTick) / TICKS_PER_BEAT,
          duration: event.isLoop
            ? beats
            : Math.max(event.duration / TICKS_PER_BEAT, MIN_NOTE_BEATS),
          velocity: event.velocity,
        });
      }
      clips.push({ sceneIndex, name: patternLabel(inScene[0].patternName, group), beats, notes });
    }
    startTick += bars * TICKS_PER_BAR;
  });
  return clips;
}

export function buildLiveSet(input: AbletonExportInput): LiveSetBundle {
  const ids = new AlsIdAllocator();
  const samples = new AlsSampleCollector(input.resolveWav);
  const liveSceneCount = Math.max(MIN_LIVE_SCENES, input.barsPerScene.length);
  const sceneBars = Array.from({ length: liveSceneCount }, (_, i) => input.barsPerScene[i] ?? 1);
  const mixerOf = (g: GroupLetter): GroupMixerValues =>
    input.groupMixer?.[g] ?? { level: null, fxSend: input.groupSendLevels[g] ?? null, pan: null };
  const tracks: XmlNode[] = [];
  const sidecarPads: Record<string, unknown>[] = [];
  let trackId = 1;
  for (const group of GROUP_LETTERS) {
    const events = input.noteEventsByGroup[group] ?? [];
    if (events.length === 0) continue;
    const pads = (input.padsByGroup[group] ?? []).filter(
      (pad) => pad.soundId > 0 && events.some((e) => e.padAddress === pad.padAddress),
    );
    if (pads.length === 0) continue;
    const cells: RackCell[] = pads.map((pad) => {
      const sample = samples.resolve(pad.soundId, pad.soundName);
      const region = sampleRegion(sample.frames, pad.trimStartFrames, pad.trimEndFrames);
      sidecarPads.push({
        group,
        padAddress: pad.padAddress,
        soundId: pad.soundId,
        soundName: pad.soundName,
        samplePath: sample.relativePath,
        sampleStubbed: !sample.available,
        envelopeAttackRaw: pad.envelopeAttackRaw,
        envelopeReleaseRaw: pad.envelopeReleaseRaw ?? null,
        trimStartFrames: pad.trimStartFrames,
        trimEndFrames: pad.trimEndFrames,
        chokeGroup: pad.chokeGroup,
        midiNote: pad.midiNote,
        volume: pad.volume ?? null,
        pan: pad.pan,
      });
      return {
        padAddress: pad.padAddress,
        soundName: pad.soundName,
        rackNote: rackNote(pad.padAddress),
        chokeGroup: pad.chokeGroup,
        rootNote: pad.rootNote,
        loops: events.some((e) => e.padAddress === pad.padAddress && e.isLoop),
        gain: padGain(pad.volume),
        pan: padPan(pad.pan),
        attackMs: Math.max(0.1, envelopeMs(pad.envelopeAttackRaw, 1500)),
        releaseMs: Math.max(0.1, releaseMs(pad.envelopeReleaseRaw)),
        sampleStart: region.start,
        sampleEnd: region.end,
        sample,
      };
    });
    const groupId = trackId++;
    const mixer = mixerOf(group);
    tracks.push(groupTrack(ids, groupId, group, liveSceneCount, mixer));
    const rack = drumGroupDevice(ids, group.toUpperCase(), cells);
    const clips = sceneClips(events, group, input.barsPerScene);
    tracks.push(midiTrack(ids, trackId++, groupId, group, liveSceneCount, clips, rack));
  }

  const mainTrack = xmlElement('MainTrack', trackViewAttributes(), [
    value('LomId', 0),
    value('LomIdView', 0),
    node('Name', [
      value('EffectiveName', 'Master'),
      value('UserName', ''),
      value('Annotation', ''),
    ]),
    node('DeviceChain', [
      node('Mixer', [
        param('Tempo', mixerParam(ids, clamp(input.bpm, 20, 999), 20, 999)),
        param('Volume', mixerParam(ids, 0.85, MIN_VOLUME, MAX_VOLUME)),
      ]),
    ]),
  ]);
  const preHear = xmlElement('PreHearTrack', trackViewAttributes(), [
    value('LomId', 0),
    node('Name', [value('EffectiveName', 'Preview'), value('UserName', '')]),
    node('DeviceChain', [
      node('Mixer', [
        node('Volume', [
          value('LomId', 0),
          value('Manual', 0.5),
          node('MidiControllerRange', [value('Min', MIN_VOLUME), value('Max', MAX_VOLUME)]),
          withId('AutomationTarget', ids.pointee(), [value('LockEnvelope', 0)]),
        ]),
      ]),
    ]),
  ]);
  const scenes = node(
    'Scenes',
    sceneBars.map((_, i) =>
      withId('Scene', i, [
        followAction(),
        value('Name', sceneName(i)),
        value('Annotation', ''),
        value('Color', -1),
        value('Tempo', 120),
        value('IsTempoEnabled', false),
        value('TimeSignatureId', 201),
        value('IsTimeSignatureEnabled', false),
        value('LomId', 0),
        xmlElement('ClipSlotsListWrapper', [['LomId', 0]]),
      ]),
    ),
  );
  const totalBeats = sceneBars.reduce((sum, bars) => sum + bars * 4, 0);
  const transport = node('Transport', [
    value('PhaseNudgeTempo', 0),
    value('LoopOn', false),
    value('LoopStart', 0),
    value('LoopLength', Math.max(4, totalBeats)),
    value('LoopIsSongStart', false),
    value('CurrentTime', 0),
    value('PunchIn', false),
    value('PunchOut', false),
    value('MetronomeTickDuration', 0),
    value('DrawMode', false),
  ]);
  const document = xmlElement(
    'Ableton',
    [
      ['MajorVersion', '5'],
      ['MinorVersion', '12.0_12120'],
      ['SchemaChangeCount', '4'],
      ['Creator', 'Tamblewick Ableton Export'],
      ['Revision', ''],
    ],
    [
      node('LiveSet', [
        value('NextPointeeId', ids.nextPointeeId()),
        value('OverwriteProtectionNumber', 0),
        value('LomId', 0),
        value('LomIdView', 0),
        node('Tracks', tracks),
        mainTrack,
        preHear,
        scenes,
        transport,
      ]),
    ],
  );

  const sidecar = {
    schemaVersion: 1,
    producer: {
      name: 'Tamblewick',
      tool: 'Ableton .als export',
      toolVersion: input.toolVersion ?? 'unknown',
    },
    exportedAt: (input.exportedAt ?? new Date()).toISOString(),
    projectName: input.projectName,
    bpm: input.bpm,
    deviceModel: input.deviceModel ?? null,
    sceneCount: liveSceneCount,
    groupMixer: Object.fromEntries(GROUP_LETTERS.map((g) => [g, mixerKeys(mixerOf(g))])),
    pads: sidecarPads,
    missingSounds: samples.missingSounds(),
  };
  return {
    alsXml: serializeXml(document),
    samples: samples.filesMap(),
    trackCount: tracks.length,
    sceneCount: liveSceneCount,
    missingSamples: samples.missingSounds(),
    sidecarBytes: new TextEncoder().encode(JSON.stringify(sidecar, null, 2)),
    uniqueSampleCount: samples.uniqueSampleCount(),
  };
}

const mixerKeys = ({ level, fxSend, pan }: GroupMixerValues) => ({ level, fxSend, pan });
