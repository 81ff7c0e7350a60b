// Shrinking a device sound in place: stereo to mono (optional), a lower rate ceiling (never
// upsampling), 24/32-bit data down to 16-bit. Decoding of raw device PCM lives here.
import {
  DEVICE_NATIVE_RATE,
  type AudioBufferLike,
  bufferFromChannels,
  encodePcm16,
  mixToMono,
  resampleBuffer,
} from '../../audio';
import { isConnectionError, type SampleMetadata } from '../../device';

export interface RawPcm {
  data: Uint8Array;
  channels: number;
  sampleRate: number;
  format?: string | null;
}

export interface OptimisationOptions {
  targetSampleRate: number;
  convertToMono: boolean;
}

export interface OptimisationPlan {
  willConvertToMono: boolean;
  willDownsample: boolean;
  willReduceBitDepth: boolean;
  alreadyOptimal: boolean;
  sourceSampleRate: number;
  sourceChannels: number;
  sourceFormat: string;
  targetSampleRate: number;
  targetChannels: number;
}

export interface OptimisationOutcome {
  changed: boolean;
  data: Uint8Array;
  channels: number;
  sampleRate: number;
  format: string;
  originalBytes: number;
  optimisedBytes: number;
  bytesSaved: number;
  plan: OptimisationPlan;
}

const BYTES: Record<string, number> = { u8: 1, s16: 2, s24: 3, s32: 4 };

/** Bytes per sample of a raw format; unknown formats count as 16-bit where only a size matters. */
export const bytesPerSample = (format?: string | null) => BYTES[format ?? 's16'] ?? 2;

export function normaliseOptions(
  options?: Partial<OptimisationOptions> | number,
): OptimisationOptions {
  if (typeof options === 'number') return { targetSampleRate: options, convertToMono: true };
  return {
    targetSampleRate: options?.targetSampleRate ?? DEVICE_NATIVE_RATE,
    convertToMono: options?.convertToMono ?? true,
  };
}

/** Interleaved little-endian device PCM to float channels; null for unknown formats or no frame. */
export function decodeRawPcm(pcm: RawPcm): AudioBufferLike | null {
  const format = pcm.format ?? 's16';
  const bytes = BYTES[format];
  if (!bytes || !(pcm.channels >= 1)) return null;
  const frameSize = bytes * pcm.channels;
  const frames = Math.floor(pcm.data.length / frameSize);
  if (frames === 0) return null;
  const view = new DataView(pcm.data.buffer, pcm.data.byteOffset, pcm.data.byteLength);
  const channels = Array.from({ length: pcm.channels }, () => new Float32Array(frames));
  for (let f = 0; f < frames; f++) {
    for (let c = 0; c < pcm.channels; c++) {
      const at = f * frameSize + c * bytes;
      let v: number;
      switch (format) {
        case 'u8':
          v = (view.getUint8(at) - 128) / 128;
          break;
        case 's16': {
          const x = view.getInt16(at, true);
          v = x < 0 ? x / 32768 : x / 32767;
          break;
        }
        case 's24': {
          let x = view.getUint8(at) | (view.getUint8(at + 1) << 8) | (view.getUint8(at + 2) << 16);
          if (x & 0x800000) x -= 0x1000000;
          v = x < 0 ? x / 8388608 : x / 8388607;
          break;
        }
        default: {
          const x = view.getInt32(at, true);
          v = x < 0 ? x / 2147483648 : x / 2147483647;
        }
      }
      channels[c][f] = v;
    }
  }
  return bufferFromChannels(channels, pcm.sampleRate);
}

export function planOptimisation(
  sample: Omit<RawPcm, 'data'>,
  options?: Partial<OptimisationOptions> | number,
): OptimisationPlan | null {
  const { targetSampleRate, convertToMono } = normaliseOptions(options);
  const { channels, sampleRate } = sample;
  if (!Number.isFinite(channels) || channels < 1) return null;
  if (!Number.isFinite(sampleRate) || sampleRate <= 0) return null;
  if (!Number.isFinite(targetSampleRate) || targetSampleRate <= 0) return null;
  const format = sample.format ?? 's16';
  const willConvertToMono = channels > 1 && convertToMono;
  const willDownsample = sampleRate > targetSampleRate;
  const willReduceBitDepth = bytesPerSample(format) > 2;
  return {
    willConvertToMono,
    willDownsample,
    willReduceBitDepth,
    alreadyOptimal: !willConvertToMono && !willDownsample && !willReduceBitDepth,
    sourceSampleRate: sampleRate,
    sourceChannels: channels,
    sourceFormat: format,
    targetSampleRate: willDownsample ? targetSampleRate : sampleRate,
    targetChannels: willConvertToMono ? 1 : channels,
  };
}

export async function optimisePcm(
  sample: RawPcm,
  options?: Partial<OptimisationOptions> | number,
): Promise<OptimisationOutcome> {
  const plan = planOptimisation(sample, options);
  if (!plan) throw new Error('Source PCM has no usable channel count or sample rate.');
  const unchanged: OptimisationOutcome = {
    changed: false,
    data: sample.data,
    channels: sample.channels,
    sampleRate: sample.sampleRate,
    format: plan.sourceFormat,
    originalBytes: sample.data.length,
    optimisedBytes: sample.data.length,
    bytesSaved: 0,
    plan,
  };
  if (plan.alreadyOptimal) return unchanged;
  let buffer = decodeRawPcm(sample);
  if (!buffer) throw new Error('Could not decode PCM payload for optimisation.');
  if (plan.willConvertToMono) buffer = mixToMono(buffer);
  if (plan.willDownsample) buffer = await resampleBuffer(buffer, plan.targetSampleRate);
  const data = encodePcm16(buffer);
  if (data.length >= sample.data.length) return unchanged;
  return {
    changed: true,
    data,
    channels: plan.targetChannels,
    sampleRate: plan.targetSampleRate,
    format: 's16',
    originalBytes: sample.data.length,
    optimisedBytes: data.length,
    bytesSaved: sample.data.length - data.length,
    plan,
  };
}

/** Looped or multi-region sounds are left alone: a rewrite would shift their offsets. */
export function isLoopOrMultiRegion(metadata: SampleMetadata | null | undefined): boolean {
  if (!metadata) return false;
  const regions = metadata.regions;
  if (Array.isArray(regions) && regions.length > 0) return true;
  if (metadata['sample.mode'] === 'multi' || metadata.samplemode === 'multi') return true;
  const start = metadata['sound.loopstart'];
  const end = metadata['sound.loopend'];
  if (typeof start === 'number' && start >= 0 && typeof end === 'number' && end > 0) return true;
  return metadata['sound.playmode'] === 'loop';
}

/** The device went away or stopped answering, so the rest of a run cannot reach it. */
export function isTransportFailure(error: unknown): boolean {
  return isConnectionError(error);
}

/** "<n> B", "<x.x> KB", "<x.xx> MB" for the optimise summaries. */
export function formatSavedBytes(bytes: number): string {
  if (!(bytes > 0)) return '0 B';
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(2)} MB`;
}
