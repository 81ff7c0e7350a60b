// What the sharing-service import does with a downloaded item: leave it for the sample
// editor as it is, or convert another sampler's patch into a multisample of the model that
// takes one whole (the EP-40).
import { MULTISAMPLE_MODEL, type ConversionDeviceId, type LossReport } from './patchModel';
import { type ResampleEngine, createOfflineResampler } from './offlineResampler';
import { findConversionRoute } from './conversionRoutes';
import { detectPatchFormat, sniffPatchFormat } from './patchFormats';
import { convertPatch } from './convertPatch';

export const IMPORT_TARGET_DEVICE: ConversionDeviceId = MULTISAMPLE_MODEL;
export const PASSTHROUGH_FORMATS: readonly string[] = [
  'op1-drum',
  'tnge-multisample',
  'wav-sample',
];

export type ImportConversion =
  | { kind: 'passthrough' }
  | { kind: 'converted'; conversion: { bytes: Uint8Array; loss: LossReport } }
  | { kind: 'error'; message: string };

export async function convertForImport(
  bytes: Uint8Array,
  engine: ResampleEngine = createOfflineResampler(),
): Promise<ImportConversion> {
  const format = sniffPatchFormat(bytes);
  if (format === undefined || PASSTHROUGH_FORMATS.includes(format)) return { kind: 'passthrough' };
  if (detectPatchFormat(bytes).nature !== 'sample') return { kind: 'passthrough' };
  if (!findConversionRoute(format, IMPORT_TARGET_DEVICE)) return { kind: 'passthrough' };
  const result = await convertPatch(bytes, {
    targetDevice: IMPORT_TARGET_DEVICE,
    engine,
    sourceFormat: format,
  });
  if (result.ok) {
    return {
      kind: 'converted',
      conversion: { bytes: result.value.bytes, loss: result.value.loss },
    };
  }
  return {
    kind: 'error',
    message: result.errors.length ? result.errors.join(', ') : 'Could not convert this patch.',
  };
}
