// Which source formats convert to which devices, into what, and how faithfully.
import { getModelSpec, isDeviceModelId } from '../../device';
import {
  type ConversionDeviceId,
  type Fidelity,
  type PatchFormat,
  type PatchKind,
  CONVERSION_DEVICE_IDS,
} from './patchModel';

export type TargetKind = 'preserve' | 'drum' | 'sampler';
export type TargetFormat = PatchFormat | 'wav-bundle';

export interface ConversionRoute {
  converterId: string;
  sourceFormat: PatchFormat;
  targetDevice: ConversionDeviceId;
  targetFormat: TargetFormat;
  targetKind: TargetKind;
  quality: Fidelity;
  lossy: boolean;
}

export const SOURCE_FORMATS: readonly PatchFormat[] = [
  'op1-drum',
  'op1-synth',
  'opxy-preset',
  'tnge-multisample',
  'sfz',
];

/** The kind a route assumes before the file is read. */
export const NOMINAL_SOURCE_KIND: Readonly<Record<PatchFormat, PatchKind>> = {
  'op1-drum': 'drum',
  'op1-synth': 'sampler',
  'opxy-preset': 'multisample',
  'tnge-multisample': 'multisample',
  sfz: 'multisample',
};

export function targetFormatForDevice(
  device: ConversionDeviceId,
  kind: PatchKind,
): { format: TargetFormat; outKind: TargetKind } {
  if (isDeviceModelId(device))
    return { format: getModelSpec(device).patchFormat, outKind: 'preserve' };
  if (device === 'op-xy') return { format: 'opxy-preset', outKind: 'preserve' };
  return kind === 'drum'
    ? { format: 'op1-drum', outKind: 'drum' }
    : { format: 'op1-synth', outKind: 'sampler' };
}

const OP1_FORMATS: ReadonlySet<PatchFormat> = new Set(['op1-drum', 'op1-synth']);

export function routeQuality(
  source: PatchFormat,
  device: ConversionDeviceId,
  nominalKind: PatchKind,
  outKind: PatchKind,
): { quality: Fidelity; lossy: boolean } {
  if (OP1_FORMATS.has(source) && (device === 'op-1' || device === 'op-z')) {
    return { quality: 'full', lossy: false };
  }
  if (isDeviceModelId(device) || (outKind === 'sampler' && nominalKind === 'multisample')) {
    return { quality: 'approximate', lossy: true };
  }
  return { quality: 'good', lossy: true };
}

function buildRoutes(): ConversionRoute[] {
  const routes: ConversionRoute[] = [];
  for (const sourceFormat of SOURCE_FORMATS) {
    const nominal = NOMINAL_SOURCE_KIND[sourceFormat];
    for (const targetDevice of CONVERSION_DEVICE_IDS) {
      const { format, outKind } = targetFormatForDevice(targetDevice, nominal);
      // A patch already in the device's own format is no conversion.
      if (format === sourceFormat && outKind === 'preserve') continue;
      const out = outKind === 'preserve' ? nominal : outKind;
      routes.push({
        converterId: `${sourceFormat}__${targetDevice}`,
        sourceFormat,
        targetDevice,
        targetFormat: format,
        targetKind: outKind,
        ...routeQuality(sourceFormat, targetDevice, nominal, out),
      });
    }
  }
  return routes;
}

export const CONVERSION_ROUTES: readonly ConversionRoute[] = buildRoutes();

export function findConversionRoute(
  source: string,
  device: ConversionDeviceId,
): ConversionRoute | undefined {
  return CONVERSION_ROUTES.find(
    (route) => route.sourceFormat === source && route.targetDevice === device,
  );
}

export const FIDELITY_ORDER: Readonly<Record<Fidelity, number>> = {
  full: 0,
  good: 1,
  approximate: 2,
};

/** The less faithful of two grades (the first on a tie). */
export function worseFidelity(a: Fidelity, b: Fidelity): Fidelity {
  return FIDELITY_ORDER[b] > FIDELITY_ORDER[a] ? b : a;
}
