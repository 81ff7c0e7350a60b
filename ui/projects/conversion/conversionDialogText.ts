// The conversion dialog's choices and sentences, kept apart from the component so they
// can be checked without rendering.
import {
  DEVICE_MODELS,
  getModelSpec,
  isModelIdText,
  resolveModelFromCandidates,
  type DeviceModelId,
} from '../../device';
import { padLabel, type ConversionReport } from './conversionReport';
import type { LibraryProjectMetadata } from '../../library';

/** "s" after a count that is not 1. */
export const s = (count: number) => (count === 1 ? '' : 's');

export const DIALOG_TEXT = {
  title: 'Convert for Another Device',
  unreadable: 'Could not read this project. It may be corrupt or still syncing.',
  noSource:
    'This project does not record which device it came from. Pick the source device to see the conversion preview.',
  failedTitle: 'Conversion Failed',
  failedMessage: 'Could not save the converted project. Please try again.',
  savedTitle: 'Project Converted',
  fetchFailedTitle: 'Some Sounds Could Not Be Fetched',
};

export function sourceModelOf(
  record: Pick<LibraryProjectMetadata, 'sourceDeviceModel' | 'tags'>,
): DeviceModelId | null {
  return resolveModelFromCandidates(record.sourceDeviceModel ?? null, record.tags ?? []);
}

export function defaultTarget(source: DeviceModelId | null): DeviceModelId {
  return DEVICE_MODELS.find((model) => model !== source) as DeviceModelId;
}

export const modelLabel = (model: DeviceModelId) => `${model} ${getModelSpec(model).displayName}`;

export function carryOverText(report: ConversionReport, bundled: number): string {
  const pads = report.padsCarried;
  const patterns = report.patternsCarried;
  const base = `${pads} pad${s(pads)}, ${patterns} pattern${s(patterns)} and all scenes carry over.`;
  return bundled > 0
    ? `${base} ${bundled} bundled sample${s(bundled)} stay with the project.`
    : base;
}

export function droppedPadsText(report: ConversionReport): string | null {
  const dropped = report.droppedPads;
  if (dropped.length === 0) return null;
  const list = dropped
    .map(
      (pad) => `${padLabel(pad.group, pad.padNumber)}${pad.soundName ? ` (${pad.soundName})` : ''}`,
    )
    .join(', ');
  return `${dropped.length} synth pad${s(dropped.length)} cannot carry over: ${list}`;
}

export function fetchChoiceText(count: number, source: DeviceModelId): string {
  return `Fetch the ${count} unbundled sound${s(count)} from the connected ${getModelSpec(source).displayName} so they travel with the converted project`;
}

export function unbundledNote(count: number): string {
  return `${count} referenced sound${count === 1 ? ' is' : 's are'} not bundled with this library project. Connect the source device to fetch them during conversion; otherwise those sounds must already exist in the same slots on the target device, or the pads will be silent.`;
}

export function convertedName(name: string, target: DeviceModelId): string {
  return `${name} (${getModelSpec(target).displayName})`;
}

/** The record's tags without model tags, plus "converted" once. */
export function convertedTags(tags: readonly string[]): string[] {
  const kept = tags.filter((tag) => !isModelIdText(tag) && tag !== 'converted');
  return [...kept, 'converted'];
}

export function savedMessage(name: string, fetched: number): string {
  const tail = fetched > 0 ? ` with ${fetched} sound${s(fetched)} fetched from the device` : '';
  return `Saved "${name}" to the library${tail}`;
}

export function fetchFailedMessage(failed: number, wanted: number): string {
  return `${failed} of ${wanted} sound${s(wanted)} failed to download from the device. Those pads will be silent unless the sounds already exist in the same slots on the target.`;
}
