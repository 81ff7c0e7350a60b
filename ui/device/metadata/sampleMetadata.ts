import { DEVICE_SAMPLE_RATE, MAX_SAMPLE_NAME_LENGTH } from '../protocol/commands';

export interface TngeRegion {
  'sample.end'?: number;
  [key: string]: unknown;
}

/** The JSON record the device keeps for every sound. */
export interface SampleMetadata {
  name?: string;
  format?: string;
  channels?: number;
  samplerate?: number;
  crc?: number;
  type?: string;
  'sound.playmode'?: string;
  'sound.rootnote'?: number;
  'sound.pitch'?: number;
  'sound.pan'?: number;
  'sound.amplitude'?: number;
  'sound.loopstart'?: number;
  'sound.loopend'?: number;
  'sound.bpm'?: number;
  'sound.bars'?: number;
  'envelope.attack'?: number;
  'envelope.release'?: number;
  'time.mode'?: string;
  'sample.mode'?: string;
  regions?: TngeRegion[];
  [key: string]: unknown;
}

/** Marks a record salvaged from damaged JSON; the mark is hidden and never serialised. */
export function markPartialMetadata<T extends object>(record: T): T {
  Object.defineProperty(record, 'partialMetadata', { value: true, enumerable: false });
  return record;
}

export function isPartialMetadata(record: unknown): boolean {
  return (
    typeof record === 'object' &&
    record !== null &&
    (record as { partialMetadata?: unknown }).partialMetadata === true
  );
}

export function truncateName(name: string): string {
  return [...name].slice(0, MAX_SAMPLE_NAME_LENGTH).join('');
}

export interface UploadAudioFields {
  name: string;
  channels: number;
  samplerate: number;
  format: string;
}

export function mergeUploadMetadata(
  existing: SampleMetadata | null | undefined,
  fields: UploadAudioFields,
): SampleMetadata {
  return {
    ...(existing ?? {}),
    name: truncateName(fields.name),
    channels: fields.channels,
    samplerate: fields.samplerate,
    format: fields.format,
  };
}

function bytesPerSample(format: unknown): number {
  if (format === 's24') return 3;
  if (format === 'float') return 4;
  return 2;
}

export function estimateSampleDuration(
  size: number,
  metadata: SampleMetadata | null | undefined,
): number {
  if (size === 0) return 0;
  const rate = metadata?.samplerate || DEVICE_SAMPLE_RATE;
  const regions = metadata?.regions;
  if (Array.isArray(regions) && regions.length > 0) {
    const lastFrame = Math.max(...regions.map((r) => Number(r?.['sample.end']) || 0));
    return lastFrame / rate;
  }
  const channels = metadata?.channels || 1;
  return size / (channels * rate * bytesPerSample(metadata?.format));
}
