// What a conversion between device models changed, in the words the user reads.
import { modelsNamed, type DeviceModelId } from '../../device';
import type { GroupLetter } from '../../project-codec';

export type ConversionIssueCode =
  | 'synth-pad-dropped'
  | 'play-mode-normalised'
  | 'pads-resized'
  | 'pattern-headers-converted'
  | 'settings-resized'
  | 'fx-slot7-remapped'
  | 'fx-slot7-disabled'
  | 'fx-resized';

export interface ConversionIssue {
  severity: 'warning' | 'info';
  code: ConversionIssueCode;
  message: string;
  group?: GroupLetter;
  padNumber?: number;
}

export interface DroppedPad {
  group: GroupLetter;
  padNumber: number;
  soundId: number;
  soundName?: string;
  reason: 'synth';
}

export interface ConversionReport {
  sourceModel: DeviceModelId;
  targetModel: DeviceModelId;
  padsCarried: number;
  droppedPads: DroppedPad[];
  patternsCarried: number;
  issues: ConversionIssue[];
  referencedSoundIds: number[];
}

export const padLabel = (group: GroupLetter, padNumber: number) =>
  `${group.toUpperCase()}${padNumber}`;

export const issueTexts = {
  synthPadDropped: (group: GroupLetter, pad: number) =>
    `Pad ${padLabel(group, pad)}: Super Tone synth sounds only exist on the ${modelsNamed((s) => s.supportsSynth)}, so this pad cannot carry over and was removed`,
  playModeNormalised: (group: GroupLetter, pad: number) =>
    `Pad ${padLabel(group, pad)}: BPM-synced loop play mode is ${modelsNamed((s) => s.supportsBpmSyncedLoopPlayMode)} only; changed to one-shot (the BPM time-stretch setting is kept)`,
  padsResized: (count: number, displayName: string, size: number) =>
    `${count} pad record(s) rewritten in the ${displayName}'s ${size}-byte form`,
  patternHeaders: (count: number, size: number) =>
    `${count} pattern file(s) rewritten with the ${size}-byte header the target expects`,
  settingsCut: (size: number, count: number) =>
    `Project settings rewritten in the ${size}-byte form; ${count} trailing byte(s) of newer-firmware settings could not be carried`,
  settingsResized: (size: number, oldSize: number) =>
    `Project settings rewritten in the ${size}-byte form (was ${oldSize})`,
  fxRemapped: (source: string, target: string, displayName: string) =>
    `Effect slot 7 differs between devices: the source's ${source} becomes ${target} on the ${displayName} (same knob positions, different effect)`,
  fxDisabled: (source: string | null, displayName: string) =>
    `The ${source ?? 'slot 7'} effect has no equivalent on the ${displayName}; the master effect was set to OFF`,
  fxResized: (size: number, oldSize: number | null) =>
    `Effects settings rewritten in the ${size}-byte form${oldSize !== null ? ` (was ${oldSize})` : ''}`,
};
