// The repeated building blocks of a Live Set document: parameters, routings, presets and
// the mixer every track carries.
import type { AlsIdAllocator } from './alsIds';
import { type XmlNode, type XmlScalar, xmlElement, xmlValue } from './xml';

export const MIN_VOLUME = 0.0003162277571;
export const MAX_VOLUME = 1.99526238;

/** An element holding only children. */
export const node = (name: string, children: XmlNode[] = []) => xmlElement(name, [], children);
export const value = xmlValue;
/** Every "…ListWrapper" element is this one empty shape. */
export const listWrapper = (name: string) => xmlElement(name, [['LomId', 0]]);
const withId = (name: string, id: number, children: XmlNode[] = []) =>
  xmlElement(name, [['Id', id]], children);

const range = (name: string, lo: number, hi: number) =>
  node(name, [value('Min', lo), value('Max', hi)]);
const lockedTarget = (name: string, ids: AlsIdAllocator) =>
  withId(name, ids.pointee(), [value('LockEnvelope', 0)]);
const onOffThresholds = () => range('MidiCCOnOffThresholds', 64, 127);
const automationEvents = (eventName: string, v: XmlScalar) =>
  node('ArrangerAutomation', [
    node('Events', [
      xmlElement(eventName, [
        ['Id', 0],
        ['Time', 0],
        ['Value', v],
      ]),
    ]),
  ]);

export function floatParam(ids: AlsIdAllocator, m: number, lo: number, hi: number): XmlNode[] {
  return [
    value('LomId', 0),
    automationEvents('FloatEvent', m),
    value('Manual', m),
    range('MidiControllerRange', lo, hi),
    lockedTarget('AutomationTarget', ids),
    lockedTarget('ModulationTarget', ids),
  ];
}

export function boolParam(ids: AlsIdAllocator, b: boolean): XmlNode[] {
  return [
    value('LomId', 0),
    automationEvents('BoolEvent', b),
    value('Manual', b),
    lockedTarget('AutomationTarget', ids),
    onOffThresholds(),
  ];
}

export function switchParam(ids: AlsIdAllocator, b: boolean): XmlNode[] {
  return [
    value('LomId', 0),
    value('Manual', b),
    lockedTarget('AutomationTarget', ids),
    onOffThresholds(),
  ];
}

export function mixerParam(ids: AlsIdAllocator, m: number, lo: number, hi: number): XmlNode[] {
  return [
    value('LomId', 0),
    value('Manual', m),
    range('MidiControllerRange', lo, hi),
    lockedTarget('AutomationTarget', ids),
    lockedTarget('ModulationTarget', ids),
  ];
}

/** A named parameter element with one of the shapes above. */
export const param = (name: string, children: XmlNode[]) => node(name, children);
export const enumAutomation = (name: string) =>
  node(name, [value('LomId', 0), automationEvents('EnumEvent', 0)]);

export const emptyFileRef = () =>
  node('FileRef', [
    value('RelativePathType', 0),
    value('RelativePath', ''),
    value('Type', 1),
    value('LivePackName', ''),
    value('LivePackId', ''),
    value('OriginalFileSize', 0),
    value('OriginalCrc', 0),
  ]);

export const defaultPreset = (device: string) =>
  withId('AbletonDefaultPresetRef', 0, [
    emptyFileRef(),
    xmlElement('DeviceId', [['Name', device]]),
  ]);

export const followAction = () =>
  node('FollowAction', [
    value('FollowTime', 4),
    value('IsLinked', true),
    value('LoopIterations', 1),
    value('FollowActionA', 4),
    value('FollowActionB', 0),
    value('FollowChanceA', 100),
    value('FollowChanceB', 0),
    value('JumpIndexA', 0),
    value('JumpIndexB', 0),
    value('FollowActionEnabled', false),
  ]);

export const timeSignature = () =>
  node('TimeSignature', [
    node('TimeSignatures', [
      withId('RemoteableTimeSignature', 0, [
        value('Numerator', 4),
        value('Denominator', 4),
        value('Time', 0),
      ]),
    ]),
  ]);

export const gridSettings = (snap: boolean, fixed: boolean) => [
  value('FixedNumerator', 1),
  value('FixedDenominator', 16),
  value('GridIntervalPixel', 20),
  value('Ntoles', 2),
  value('SnapToGrid', snap),
  value('Fixed', fixed),
];

/** A switched-off section: its on switch and an empty slot. */
export const offSection = (ids: AlsIdAllocator, name: string) =>
  node(name, [node('IsOn', boolParam(ids, false)), node('Slot', [node('Value')])]);

const modConnection = (name: string) => node(name, [value('Amount', 0), value('Connection', 0)]);
export const modSection = (name: string, extra: XmlNode[] = []) =>
  node(name, [modConnection('ModConnections.0'), modConnection('ModConnections.1'), ...extra]);

export const trackViewAttributes = (id?: number): [string, XmlScalar][] => [
  ...(id === undefined ? [] : [['Id', id] as [string, XmlScalar]]),
  ['SelectedToolPanel', 7],
  ['SelectedTransformationName', ''],
  ['SelectedGeneratorName', ''],
];

export const automationLanes = () => [
  node('AutomationLanes', [
    node('AutomationLanes', [
      withId('AutomationLane', 0, [
        value('SelectedDevice', 0),
        value('SelectedEnvelope', 0),
        value('IsContentSelected', false),
        value('LaneHeight', 68),
        value('FadeViewVisible', false),
      ]),
    ]),
    value('PermanentLanesAreVisible', true),
  ]),
  node('EnvelopeChooser', [value('SelectedDevice', 0), value('SelectedEnvelope', 0)]),
];

const routing = (name: string, target: string, upper: string, lower: string) =>
  node(name, [
    value('Target', target),
    value('UpperDisplayString', upper),
    value('LowerDisplayString', lower),
  ]);

export const inputRoutings = () => [
  routing('AudioInputRouting', 'AudioIn/External/S0', 'Ext. In', '1/2'),
  routing('MidiInputRouting', 'MidiIn/External.All/-1', 'Ext: All Ins', ''),
];

export const outputRoutings = (to: 'group' | 'main') => [
  to === 'group'
    ? routing('AudioOutputRouting', 'AudioOut/GroupTrack', 'Group', '')
    : routing('AudioOutputRouting', 'AudioOut/Main', 'Main', ''),
  routing('MidiOutputRouting', 'MidiOut/None', 'None', ''),
];

export const deviceHead = () => [
  value('LomId', 0),
  value('LomIdView', 0),
  value('IsExpanded', true),
];

export const pointee = (ids: AlsIdAllocator) => withId('Pointee', ids.pointee());

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function trackMixer(ids: AlsIdAllocator, volume: number, pan: number): XmlNode {
  return node('Mixer', [
    ...deviceHead(),
    value('BreakoutIsExpanded', false),
    param('On', switchParam(ids, true)),
    value('ModulationSourceCount', 0),
    listWrapper('ParametersListWrapper'),
    pointee(ids),
    value('LastSelectedTimeableIndex', 0),
    value('LastSelectedClipEnvelopeIndex', 0),
    node('LastPresetRef', [node('Value')]),
    node('LockedScripts'),
    value('IsFolded', false),
    value('ShouldShowPresetName', false),
    value('UserName', ''),
    value('Annotation', ''),
    node('SourceContext', [node('Value')]),
    value('MpePitchBendUsesTuning', true),
    node('Sends'),
    param('Speaker', switchParam(ids, true)),
    node('SoloSink', [value('LomId', 0), value('Manual', false)]),
    node('PanMode', [value('LomId', 0), value('Manual', 0)]),
    param('Pan', mixerParam(ids, clamp(pan, -1, 1), -1, 1)),
    param('SplitStereoPanL', mixerParam(ids, -1, -1, 1)),
    param('SplitStereoPanR', mixerParam(ids, 1, -1, 1)),
    param('Volume', mixerParam(ids, clamp(volume, MIN_VOLUME, MAX_VOLUME), MIN_VOLUME, MAX_VOLUME)),
    value('ViewStateSessionTrackWidth', 93),
    node('CrossFadeState', [
      value('LomId', 0),
      value('Manual', 1),
      withId('AutomationTarget', ids.pointee(), [value('LockEnvelope', 0)]),
    ]),
    listWrapper('SendsListWrapper'),
  ]);
}

export { withId };
