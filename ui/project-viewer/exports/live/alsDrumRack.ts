// A group's drum rack: one branch per pad, each with a Simpler playing the pad's sample.
import type { AlsIdAllocator } from './alsIds';
import {
  MAX_VOLUME,
  MIN_VOLUME,
  boolParam,
  defaultPreset,
  deviceHead,
  enumAutomation,
  floatParam,
  listWrapper,
  modSection,
  node,
  offSection,
  param,
  pointee,
  switchParam,
  timeSignature,
  value,
  withId,
} from './alsBlocks';
import { type XmlNode, xmlElement } from './xml';

export interface RackCell {
  padAddress: number;
  soundName: string;
  rackNote: number;
  chokeGroup: number;
  rootNote: number;
  loops: boolean;
  gain: number;
  pan: number;
  attackMs: number;
  releaseMs: number;
  sampleStart: number;
  sampleEnd: number;
  sample: { relativePath: string; rate: number; frames: number; byteLength: number };
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const f = (ids: AlsIdAllocator, name: string, m: number, lo: number, hi: number) =>
  param(name, floatParam(ids, m, lo, hi));
const b = (ids: AlsIdAllocator, name: string, on: boolean) => param(name, boolParam(ids, on));
const quad = (name: string, a: number, b2: number, c: number, d: number) =>
  node(name, [
    value('Min', a),
    value('Max', b2),
    value('CrossfadeMin', c),
    value('CrossfadeMax', d),
  ]);

function multiSamplePart(cell: RackCell): XmlNode {
  const loopEnd = Math.max(cell.sampleEnd, 1);
  const loop = (name: string, mode: number) =>
    node(name, [
      value('Start', 0),
      value('End', loopEnd),
      value('Mode', mode),
      value('Crossfade', 0),
      value('Detune', 0),
    ]);
  const points = (name: string) => node(name);
  return xmlElement(
    'MultiSamplePart',
    [
      ['Id', 0],
      ['InitUpdateAreSlicesFromOnsetsEditableAfterRead', 'false'],
      ['HasImportedSlicePoints', 'true'],
      ['NeedsAnalysisData', 'true'],
    ],
    [
      value('LomId', 0),
      value('Name', cell.soundName),
      value('Selection', true),
      value('IsActive', true),
      value('Solo', false),
      quad('KeyRange', 0, 127, 0, 127),
      quad('VelocityRange', 1, 127, 1, 127),
      quad('SelectorRange', 0, 127, 0, 127),
      value('RootKey', clamp(Math.round(cell.rootNote), 0, 127)),
      value('Detune', 0),
      value('TuneScale', 100),
      value('Panorama', 0),
      value('Volume', 1),
      value('Link', false),
      value('SampleStart', cell.sampleStart),
      value('SampleEnd', cell.sampleEnd),
      loop('SustainLoop', 0),
      loop('ReleaseLoop', 3),
      node('SampleRef', [
        node('FileRef', [
          value('RelativePathType', 1),
          value('RelativePath', cell.sample.relativePath),
          value('Path', `/${cell.sample.relativePath}`),
          value('Type', 2),
          value('LivePackName', ''),
          value('LivePackId', ''),
          value('OriginalFileSize', cell.sample.byteLength),
          value('OriginalCrc', 0),
        ]),
        value('LastModDate', 0),
        node('SourceContext'),
        value('SampleUsageHint', 0),
        value('DefaultDuration', cell.sample.frames),
        value('DefaultSampleRate', cell.sample.rate),
        value('SamplesToAutoWarp', 0),
      ]),
      node('SampleWarpProperties', [
        node('WarpMarkers', [
          xmlElement('WarpMarker', [
            ['Id', 0],
            ['SecTime', 0],
            ['BeatTime', 0],
          ]),
        ]),
        value('WarpMode', 0),
        value('GranularityTones', 30),
        value('GranularityTexture', 65),
        value('FluctuationTexture', 25),
        value('ComplexProFormants', 100),
        value('ComplexProEnvelope', 128),
        value('TransientResolution', 6),
        value('TransientLoopMode', 2),
        value('TransientEnvelope', 100),
        value('IsWarped', false),
        node('Onsets', [node('UserOnsets'), value('HasUserOnsets', false)]),
        timeSignature(),
        node('BeatGrid', [
          value('FixedNumerator', 4),
          value('FixedDenominator', 16),
          value('GridIntervalPixel', 20),
          value('Ntoles', 2),
          value('SnapToGrid', true),
          value('Fixed', false),
        ]),
      ]),
      value('SlicingThreshold', 100),
      value('SlicingBeatGrid', 4),
      value('SlicingRegions', 8),
      value('SlicingStyle', 0),
      node('InitialSlicePointsFromOnsets', [
        xmlElement('SlicePoint', [
          ['TimeInSeconds', 0],
          ['Rank', 0],
          ['NormalizedEnergy', 1],
        ]),
      ]),
      points('SlicePoints'),
      points('ManualSlicePoints'),
      points('BeatSlicePoints'),
      points('RegionSlicePoints'),
      value('UseDynamicBeatSlices', true),
      value('UseDynamicRegionSlices', true),
      value('AreSlicesFromOnsetsEditable', false),
    ],
  );
}

function simpler(ids: AlsIdAllocator, id: number, cell: RackCell): XmlNode {
  return withId('OriginalSimpler', id, [
    ...deviceHead(),
    value('BreakoutIsExpanded', false),
    param('On', switchParam(ids, true)),
    value('ModulationSourceCount', 0),
    listWrapper('ParametersListWrapper'),
    pointee(ids),
    value('LastSelectedTimeableIndex', 0),
    value('LastSelectedModulationIndex', 0),
    node('LastPresetRef', [node('Value', [defaultPreset('OriginalSimpler')])]),
    node('LockedScripts'),
    value('IsFolded', false),
    value('ShouldShowPresetName', true),
    value('UserName', cell.soundName),
    value('Annotation', ''),
    node('SourceContext', [
      node('Value', [
        withId('BranchSourceContext', 0, [
          node('OriginalFileRef'),
          value('BrowserContentPath', ''),
          value('LocalFiltersJson', ''),
          node('PresetRef', [defaultPreset('OriginalSimpler')]),
          value('BranchDeviceId', 'device:ableton:instr:OriginalSimpler'),
        ]),
      ]),
    ]),
    value('MpePitchBendUsesTuning', true),
    value('OverwriteProtectionNumber', 5),
    node('Player', [
      node('MultiSampleMap', [
        node('SampleParts', [multiSamplePart(cell)]),
        value('LoadInRam', false),
        value('LayerCrossfade', 0),
        node('SourceContext'),
      ]),
      node('LoopModulators', [
        value('IsModulated', true),
        f(ids, 'SampleStart', 0, 0, 1),
        f(ids, 'SampleLength', 1, 0, 1),
        b(ids, 'LoopOn', cell.loops),
        f(ids, 'LoopLength', 1, 0, 1),
        f(ids, 'LoopFade', 0, 0, 1),
      ]),
      b(ids, 'Reverse', false),
      b(ids, 'Snap', false),
      f(ids, 'SampleSelector', 0, 0, 127),
      offSection(ids, 'SubOsc'),
      value('InterpolationMode', 1),
      value('UseConstPowCrossfade', false),
    ]),
    node('Pitch', [
      f(ids, 'TransposeKey', 0, -48, 48),
      f(ids, 'TransposeFine', 0, -50, 50),
      f(ids, 'PitchLfoAmount', 0, 0, 1),
      offSection(ids, 'Envelope'),
      value('ScrollPosition', -1073741824),
    ]),
    offSection(ids, 'Filter'),
    node('VolumeAndPan', [
      f(ids, 'Volume', clamp(cell.gain, MIN_VOLUME, MAX_VOLUME), MIN_VOLUME, MAX_VOLUME),
      f(ids, 'VolumeVelScale', 1, 0, 1),
      f(ids, 'VolumeKeyScale', 0, -1, 1),
      f(ids, 'VolumeLfoAmount', 0, 0, 1),
      f(ids, 'Panorama', cell.pan, -1, 1),
      f(ids, 'PanoramaKeyScale', 0, -1, 1),
      f(ids, 'PanoramaRnd', 0, 0, 1),
      f(ids, 'PanoramaLfoAmount', 0, 0, 1),
      node('Envelope', [
        f(ids, 'AttackTime', cell.attackMs, 0.1, 20000),
        f(ids, 'AttackLevel', MIN_VOLUME, 0, 1),
        f(ids, 'AttackSlope', 0, -1, 1),
        f(ids, 'DecayTime', 600, 1, 60000),
        f(ids, 'DecayLevel', 1, 0, 1),
        f(ids, 'DecaySlope', 0, -1, 1),
        f(ids, 'SustainLevel', 1, 0, 1),
        f(ids, 'ReleaseTime', cell.releaseMs, 0.1, 60000),
        f(ids, 'ReleaseLevel', 0, 0, 1),
        f(ids, 'ReleaseSlope', 0, -1, 1),
        enumAutomation('LoopMode'),
        f(ids, 'LoopTime', 100, 0.2, 20000),
        f(ids, 'RepeatTime', 3, 0, 14),
        f(ids, 'TimeVelScale', 0, -100, 100),
        value('CurrentOverlay', 0),
        f(ids, 'Amount', 0, -48, 48),
        value('ScrollPosition', 0),
      ]),
      node('OneShotEnvelope', [
        f(ids, 'FadeInTime', 0, 0, 2000),
        f(ids, 'SustainMode', 0, 0, 1),
        f(ids, 'FadeOutTime', 0, 0, 2000),
      ]),
    ]),
    node('Globals', [
      value('NumVoices', 6),
      value('NumVoicesEnvTimeControl', false),
      value('RetriggerMode', true),
      value('ModulationResolution', 2),
      f(ids, 'SpreadAmount', 0, 0, 100),
      f(ids, 'KeyZoneShift', 0, -48, 48),
      enumAutomation('PortamentoMode'),
      f(ids, 'PortamentoTime', 50, 0.1, 10000),
      value('PitchBendRange', 5),
      value('ScrollPosition', 0),
      node('EnvScale', [
        f(ids, 'EnvTime', 0, -100, 100),
        f(ids, 'EnvTimeKeyScale', 0, -100, 100),
        b(ids, 'EnvTimeIncludeAttack', true),
      ]),
      value('IsSimpler', true),
      value('PlaybackMode', cell.loops ? 0 : 1),
      value('LegacyMode', false),
    ]),
    node('ViewSettings', [
      value('SelectedPage', 0),
      value('ZoneEditorVisible', false),
      value('Seconds', false),
      value('SelectedSampleChannel', 0),
      value('VerticalSampleZoom', 1),
      value('IsAutoSelectEnabled', false),
    ]),
    offSection(ids, 'AuxEnv'),
    offSection(ids, 'Lfo'),
    offSection(ids, 'AuxLfos.0'),
    offSection(ids, 'AuxLfos.1'),
    modSection('KeyDst'),
    modSection('VelDst'),
    modSection('RelVelDst'),
    ...[0, 1, 2, 3, 4, 5].map((i) => modSection(`MidiCtrl.${i}`, [value('Feedback', 0)])),
    node('SimplerSlicing', [value('PlaybackMode', 0)]),
  ]);
}

function drumBranch(ids: AlsIdAllocator, id: number, simplerId: number, cell: RackCell): XmlNode {
  return withId('DrumBranch', id, [
    value('LomId', 0),
    node('Name', [
      value('EffectiveName', cell.soundName),
      value('UserName', cell.soundName),
      value('Annotation', ''),
    ]),
    value('IsSelected', false),
    node('DeviceChain', [
      withId('MidiToAudioDeviceChain', 0, [
        node('Devices', [simpler(ids, simplerId, cell)]),
        node('SignalModulations'),
      ]),
    ]),
    quad('BranchSelectorRange', 0, 0, 0, 0),
    value('IsSoloed', false),
    value('SessionViewBranchWidth', 55),
    value('IsHighlightedInSessionView', false),
    node('SourceContext', [node('Value')]),
    value('ColorIndex', 0),
    value('AutoColored', true),
    value('SoloActivatedInSessionMixer', false),
    listWrapper('DevicesListWrapper'),
    node('MixerDevice', [
      ...deviceHead(),
      param('On', switchParam(ids, true)),
      listWrapper('ParametersListWrapper'),
      listWrapper('SendsListWrapper'),
    ]),
    node('BranchInfo', [
      value('ReceivingNote', 128 - cell.rackNote),
      value('SendingNote', 60),
      value('ChokeGroup', clamp(Math.round(cell.chokeGroup), 0, 16)),
    ]),
  ]);
}

/** The rack of one group; Simplers count 0 … n − 1 and the rack itself takes n. */
export function drumGroupDevice(ids: AlsIdAllocator, letter: string, cells: RackCell[]): XmlNode {
  const branches = ids.scope();
  return withId('DrumGroupDevice', cells.length, [
    ...deviceHead(),
    node('On', [
      value('LomId', 0),
      node('ArrangerAutomation', [
        node('Events', [
          xmlElement('BoolEvent', [
            ['Id', 0],
            ['Time', 0],
            ['Value', true],
          ]),
        ]),
      ]),
      node('MidiCCOnOffThresholds', [value('Min', 64), value('Max', 127)]),
    ]),
    listWrapper('ParametersListWrapper'),
    value('LastSelectedTimeableIndex', 0),
    value('LastSelectedClipEnvelopeIndex', 0),
    node('LastPresetRef', [node('Value', [defaultPreset('DrumGroupDevice')])]),
    node('LockedScripts'),
    value('IsFolded', false),
    value('ShouldShowPresetName', true),
    value('UserName', `Group ${letter} Rack`),
    value('Annotation', ''),
    node('SourceContext', [node('Value')]),
    value('OverwriteProtectionNumber', 5),
    value('AreDevicesVisible', true),
    value('ArePadsVisible', true),
    value('AreSendsVisible', false),
    value('IsMidiSectionVisible', true),
    value('IsBranchesListVisible', false),
    value('IsReturnBranchesListVisible', false),
    value('ShowsZonesInsteadOfNoteNames', false),
    value('ShowBranchesInSessionMixer', false),
    value('PadScrollPosition', 36),
    listWrapper('DrumPadsListWrapper'),
    listWrapper('VisibleDrumPadsListWrapper'),
    node(
      'Branches',
      cells.map((cell, index) => drumBranch(ids, branches.next(), index, cell)),
    ),
  ]);
}
