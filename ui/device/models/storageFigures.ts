// Storage arithmetic for the header meter and the device information view.
import {
  DEVICE_MODEL_SPECS,
  resolveDeviceModel,
  resolveModelSpec,
  soundMemoryOf,
} from './deviceModels';

export const MIB = 1_048_576;

/** The most memory any supported device has for sounds (the largest unit of the table's). */
export const LARGEST_DEVICE_MEMORY =
  Math.max(...DEVICE_MODEL_SPECS.flatMap((s) => s.memoryVariantsMb ?? [])) * MIB;

function compareVersions(a: string, b: string): number {
  const pa = a.split('.');
  const pb = b.split('.');
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const x = Number.parseInt(pa[i] ?? '0', 10) || 0;
    const y = Number.parseInt(pb[i] ?? '0', 10) || 0;
    if (x !== y) return x - y;
  }
  return 0;
}

/**
 * The capacity to assume when the device has not reported one: the space for sounds its model's
 * row gives, more from the firmware version that frees more (a missing version counts as older).
 */
export function estimateStorageCapacity(
  product: string | null | undefined,
  osVersion: string | null | undefined,
): number {
  const memory = soundMemoryOf(resolveDeviceModel(product));
  const later = memory.laterFirmware;
  const mib =
    later && osVersion && compareVersions(osVersion, later.from) >= 0
      ? later.mib
      : memory.estimateMib;
  return mib * MIB;
}

export function storageEstimateNote(product: string | null | undefined): string {
  const spec = resolveModelSpec(product);
  const sizes = spec?.memoryVariantsMb;
  return spec && sizes
    ? `Total is an estimate: ${spec.model} units have ${sizes.map((mb) => `${mb} MB`).join(' or ')}.`
    : 'Total is an estimate until the device reports it.';
}

const UNITS = ['B', 'KB', 'MB', 'GB'];

export function formatBytes(bytes: number): string {
  // A size that is not a positive number (unknown, or a difference gone negative) reads as none.
  if (!(bytes > 0)) return '0 B';
  const index = Math.min(UNITS.length - 1, Math.floor(Math.log(bytes) / Math.log(1024)));
  return `${(bytes / 1024 ** index).toFixed(1)} ${UNITS[index]}`;
}

export function storageMeterColor(percent: number, primaryColor: string): string {
  if (percent >= 90) return 'red';
  if (percent >= 75) return 'yellow';
  return primaryColor;
}

export function storageMeterLabel(percent: number): 'Critical' | 'Low' | null {
  if (percent >= 90) return 'Critical';
  if (percent >= 75) return 'Low';
  return null;
}
