// One conversion from another sampler's patch bytes to a target device's file format:
// recognise, route, read, reshape, conform and write, with one loss report.
import {
  type ConversionDeviceId,
  type ConversionResult,
  type LossReport,
  type PatchKind,
  conversionError,
  conversionOk,
} from './patchModel';
import type { ResampleEngine } from './offlineResampler';
import {
  type ConversionRoute,
  findConversionRoute,
  targetFormatForDevice,
  worseFidelity,
} from './conversionRoutes';
import { codecForFormat, sniffPatchFormat } from './patchFormats';
import { convertPatchKind } from './patchKind';
import { conformPatchToDevice } from './conformPatch';

export interface ConvertPatchOptions {
  targetDevice: ConversionDeviceId;
  engine: ResampleEngine;
  sourceFormat?: string;
}

export interface ConvertedPatch {
  bytes: Uint8Array;
  format: string;
  converterId: string;
  loss: LossReport;
}

export const ROUTE_METADATA_DETAIL =
  'some device-specific parameters (pan, volume, fx, lfo, envelopes) are not represented on the target device';

function applyRouteLoss(loss: LossReport, route: ConversionRoute): LossReport {
  if (!route.lossy) return loss;
  return {
    fidelity: worseFidelity(loss.fidelity, route.quality),
    entries: [...loss.entries, { kind: 'metadata_dropped', detail: ROUTE_METADATA_DETAIL }],
  };
}

export async function convertPatch(
  bytes: Uint8Array,
  options: ConvertPatchOptions,
): Promise<ConversionResult<ConvertedPatch>> {
  const device = options.targetDevice;
  const source = options.sourceFormat ?? sniffPatchFormat(bytes);
  if (source === undefined) return conversionError('unrecognised source format');
  const route = findConversionRoute(source, device);
  if (!route) return conversionError(`no conversion route from ${source} to ${device}`);
  const reader = codecForFormat(source);
  if (!reader?.parse) return conversionError('missing codec for route');
  const parsed = reader.parse(bytes);
  if (!parsed.ok) return parsed;

  const patch = parsed.value;
  const target = targetFormatForDevice(device, patch.kind);
  const outKind: PatchKind = target.outKind === 'preserve' ? patch.kind : target.outKind;
  const converterId =
    outKind === patch.kind ? `${source}__${device}` : `${source}__${device}__${outKind}`;
  const writer = codecForFormat(target.format);
  if (!writer?.serialise) return conversionError('missing codec for route');

  const conformed = await conformPatchToDevice(
    convertPatchKind(patch, outKind),
    device,
    options.engine,
  );
  const written = writer.serialise(conformed.patch, device);
  if (!written.ok) return written;
  const loss = applyRouteLoss(conformed.loss, route);
  return conversionOk({ bytes: written.value, format: target.format, converterId, loss }, loss);
}
