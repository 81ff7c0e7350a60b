// Readers of the model table for screens: the family name of sentences such as "Upload to
// your Riddim", a model's badge colour, its picture and the sharing service's device list.
import { DEVICE_MODEL_SPECS, resolveModelSpec, type DevicePictureKey } from './deviceModels';
import type { ShareDeviceId } from './deviceModels';

export function deviceFamilyName(product?: string | null): string {
  return resolveModelSpec(product)?.displayName ?? 'EP Device';
}

/** The badge colour of a model (any spelling or SKU); gray when none can be told. */
export function modelBadgeColor(model?: string | null): string {
  return resolveModelSpec(model)?.badgeColor ?? 'gray.7';
}

export function devicePicture(productOrName: string | null | undefined): DevicePictureKey | null {
  return resolveModelSpec(productOrName)?.picture ?? null;
}

/** Whether the device a name or product text names takes multisamples (TNGE regions). */
export function takesMultisamples(productOrName: string | null | undefined): boolean {
  return resolveModelSpec(productOrName)?.supportsTnge ?? false;
}

/** The sharing service's device family for a record's model text, or null when none can be told. */
export function shareDeviceFamily(model: string | null | undefined): ShareDeviceId | null {
  return resolveModelSpec(model)?.shareId ?? null;
}

/** The sharing service's devices, in table order, labelled "EP-133 K.O. II". */
export const SHARE_DEVICES: ReadonlyArray<{ value: ShareDeviceId; label: string }> =
  DEVICE_MODEL_SPECS.map((s) => ({ value: s.shareId, label: `${s.model} ${s.displayName}` }));
