// A group in the Live Set: its group track, and the MIDI track with the drum rack and one
// clip per scene that has notes.
import type { AlsIdAllocator } from './alsIds';
import {
  automationLanes,
  deviceHead,
  followAction,
  gridSettings,
  inputRoutings,
  listWrapper,
  node,
  outputRoutings,
  param,
  pointee,
  switchParam,
  timeSignature,
  trackMixer,
  trackViewAttributes,
  value,
  withId,
} from './alsBlocks';
import { type XmlNode, xmlElement } from './xml';

export interface ClipNote {
  key: number;
  time: number;
  duration: number;
  velocity: number;
}

export interface SceneClip {
  sceneIndex: number;
  name: string;
  beats: number;
  notes: ClipNote[];
}

const GROUP_TRACK_COLORS: Record<string, number> = { a: 25, b: 33, c: 56, d: 53 };
const MIDI_TRACK_COLORS: Record<string, number> = { a: 18, b: 12, c: 60, d: 49 };

const trackDelay = () =>
  node('TrackDelay', [value('Value', 0), value('IsValueSampleBased', false)]);
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function groupTrack(
  ids: AlsIdAllocator,
  trackId: number,
  group: string,
  sceneCount: number,
  mixer: { level: number | null; pan: number | null },
): XmlNode {
  const name = `Group ${group.toUpperCase()}`;
  const slots = ids.scope();
  return xmlElement('GroupTrack', trackViewAttributes(trackId), [
    value('LomId', 0),
    value('LomIdView', 0),
    value('EnvelopeModePreferred', false),
    trackDelay(),
    node('Name', [value('EffectiveName', name), value('UserName', name), value('Annotation', '')]),
    value('ColorIndex', GROUP_TRACK_COLORS[group]),
    value('TrackGroupId', -1),
    value('TrackUnfolded', true),
    listWrapper('DevicesListWrapper'),
    listWrapper('ClipSlotsListWrapper'),
    value('ViewData', '{}'),
    value('GroupedTracksRevealed', true),
    node(
      'Slots',
      Array.from({ length: sceneCount }, () =>
        withId('GroupTrackSlot', slots.next(), [value('LomId', 0)]),
      ),
    ),
    value('MinTrackHeight', 17),
    node('DeviceChain', [
      ...automationLanes(),
      ...inputRoutings(),
      ...outputRoutings('main'),
      trackMixer(
        ids,
        mixer.level === null ? 1 : clamp(mixer.level, 0, 1),
        mixer.pan === null ? 0 : 2 * mixer.pan - 1,
      ),
      node('FreezeSequencer', [
        value('LomId', 0),
        param('On', switchParam(ids, true)),
        listWrapper('ParametersListWrapper'),
      ]),
      node('DeviceChain', [node('Devices'), node('SignalModulations')]),
    ]),
  ]);
}

function keyTracks(notes: ClipNote[]): { tracks: XmlNode[]; lastNoteId: number } {
  const byKey = new Map<number, ClipNote[]>();
  for (const note of notes) {
    const key = clamp(Math.round(note.key), 0, 127);
    const list = byKey.get(key);
    if (list) list.push(note);
    else byKey.set(key, [note]);
  }
  const counter = { trackId: 0, noteId: 0 };
  const tracks = [...byKey.entries()].map(([key, list]) =>
    withId('KeyTrack', counter.trackId++, [
      node(
        'Notes',
        list.map((note) =>
          xmlElement('MidiNoteEvent', [
            ['Time', note.time],
            ['Duration', note.duration],
            ['Velocity', clamp(Math.round(note.velocity), 1, 127)],
            ['VelocityDeviation', 0],
            ['OffVelocity', 64],
            ['Probability', 1],
            ['IsEnabled', true],
            ['NoteId', ++counter.noteId],
          ]),
        ),
      ),
      value('MidiKey', key),
    ]),
  );
  return { tracks, lastNoteId: counter.noteId };
}

function midiClip(id: number, group: string, clip: SceneClip): XmlNode {
  const L = clip.beats;
  const { tracks, lastNoteId } = keyTracks(clip.notes);
  return xmlElement(
    'MidiClip',
    [
      ['Id', id],
      ['Time', 0],
    ],
    [
      value('LomId', 0),
      value('LomIdView', 0),
      value('CurrentStart', 0),
      value('CurrentEnd', L),
      node('Loop', [
        value('LoopStart', 0),
        value('LoopEnd', L),
        value('StartRelative', 0),
        value('LoopOn', true),
        value('OutMarker', L),
        value('HiddenLoopStart', 0),
        value('HiddenLoopEnd', L),
      ]),
      value('Name', clip.name),
      value('Annotation', ''),
      value('Color', MIDI_TRACK_COLORS[group]),
      value('LaunchMode', 0),
      value('LaunchQuantisation', 0),
      timeSignature(),
      node('Envelopes', [node('Envelopes')]),
      node('ScrollerTimePreserver', [value('LeftTime', 0), value('RightTime', L)]),
      node('TimeSelection', [value('AnchorTime', 0), value('OtherTime', L)]),
      value('Legato', false),
      value('Ram', false),
      node('GrooveSettings', [value('GrooveId', -1)]),
      value('Disabled', false),
      value('VelocityAmount', 0),
      followAction(),
      node('Grid', gridSettings(true, true)),
      value('FreezeStart', 0),
      value('FreezeEnd', 0),
      value('IsWarped', true),
      value('TakeId', 0),
      value('IsInKey', true),
      node('ScaleInformation', [value('Root', 0), value('Name', 0)]),
      node('Notes', [
        node('KeyTracks', tracks),
        node('PerNoteEventStore', [node('EventLists')]),
        node('NoteProbabilityGroups'),
        node('ProbabilityGroupIdGenerator', [value('NextId', 1)]),
        node('NoteIdGenerator', [value('NextId', lastNoteId + 1)]),
      ]),
      value('BankSelectCoarse', -1),
      value('BankSelectFine', -1),
      value('ProgramChange', -1),
      value('NoteEditorFoldInZoom', 24),
      value('NoteEditorFoldInScroll', 0),
      value('NoteEditorFoldOutZoom', 2409),
      value('NoteEditorFoldOutScroll', -1553),
      value('NoteEditorFoldScaleZoom', -1),
      value('NoteEditorFoldScaleScroll', 0),
      value('NoteSpellingPreference', 0),
      value('AccidentalSpellingPreference', 3),
      value('PreferFlatRootNote', false),
      node('ExpressionGrid', gridSettings(false, false)),
    ],
  );
}

function clipSlotList(sceneCount: number, clipFor: (scene: number) => XmlNode | null): XmlNode {
  return node(
    'ClipSlotList',
    Array.from({ length: sceneCount }, (_, scene) => {
      const clip = clipFor(scene);
      return withId('ClipSlot', scene, [
        value('LomId', 0),
        node('ClipSlot', [node('Value', clip ? [clip] : [])]),
        value('HasStop', true),
        value('NeedRefreeze', true),
      ]);
    }),
  );
}

export function midiTrack(
  ids: AlsIdAllocator,
  trackId: number,
  groupTrackId: number,
  group: string,
  sceneCount: number,
  clips: SceneClip[],
  rack: XmlNode,
): XmlNode {
  const letter = group.toUpperCase();
  const name = `Group ${letter} Rack`;
  const clipIds = ids.scope();
  const clipNodes = new Map(
    clips.map((clip) => [clip.sceneIndex, midiClip(clipIds.next(), group, clip)]),
  );
  const presetless = () => [node('LastPresetRef', [node('Value')]), node('LockedScripts')];
  return xmlElement('MidiTrack', trackViewAttributes(trackId), [
    value('LomId', 0),
    value('LomIdView', 0),
    value('EnvelopeModePreferred', false),
    trackDelay(),
    node('Name', [
      value('EffectiveName', name),
      value('UserName', name),
      value('Annotation', `EP Group ${letter} drum rack`),
      value('MemorizedFirstClipName', ''),
    ]),
    value('ColorIndex', MIDI_TRACK_COLORS[group]),
    node('AutomationEnvelopes', [node('Envelopes')]),
    value('TrackGroupId', groupTrackId),
    value('TrackUnfolded', true),
    listWrapper('DevicesListWrapper'),
    listWrapper('ClipSlotsListWrapper'),
    listWrapper('ArrangementClipsListWrapper'),
    value('ViewData', '{}'),
    node('TakeLanes', [node('TakeLanes'), value('AreTakeLanesFolded', true)]),
    value('LinkedTrackGroupId', -1),
    value('SavedPlayingSlot', -1),
    value('SavedPlayingOffset', 0),
    value('MidiFoldIn', false),
    value('MidiPrelisten', false),
    value('Freeze', false),
    value('VelocityDetail', 0),
    value('NeedArrangerRefreeze', true),
    value('PostProcessFreezeClips', 0),
    value('MidiTargetPrefersFoldOrIsNotUniform', true),
    node('DeviceChain', [
      ...automationLanes(),
      ...inputRoutings(),
      ...outputRoutings('group'),
      trackMixer(ids, 1, 0),
      node('MainSequencer', [
        ...deviceHead(),
        param('On', switchParam(ids, true)),
        value('ModulationSourceCount', 0),
        listWrapper('ParametersListWrapper'),
        pointee(ids),
        value('LastSelectedTimeableIndex', 0),
        value('LastSelectedClipEnvelopeIndex', 0),
        ...presetless(),
        value('IsFolded', false),
        value('ShouldShowPresetName', false),
        value('UserName', ''),
        value('Annotation', ''),
        node('SourceContext', [node('Value')]),
        value('MpePitchBendUsesTuning', true),
        clipSlotList(sceneCount, (scene) => clipNodes.get(scene) ?? null),
        node('MidiControllers'),
        value('Recorder', 0),
      ]),
      node('FreezeSequencer', [
        ...deviceHead(),
        param('On', switchParam(ids, true)),
        listWrapper('ParametersListWrapper'),
        value('LastSelectedTimeableIndex', 0),
        value('LastSelectedClipEnvelopeIndex', 0),
        ...presetless(),
        value('IsFolded', false),
        value('ShouldShowPresetName', false),
        value('UserName', ''),
        value('Annotation', ''),
        node('SourceContext', [node('Value')]),
        clipSlotList(sceneCount, () => null),
      ]),
      node('DeviceChain', [node('Devices', [rack]), node('SignalModulations')]),
    ]),
  ]);
}
