import { DEVICE_PICTURES } from './integrations';

// The start splash's device pictures, in table order: EP-133, EP-1320, EP-40.
export const SPLASH_PICTURES = [
  DEVICE_PICTURES.ep133,
  DEVICE_PICTURES.ep1320,
  DEVICE_PICTURES.ep40,
] as const;

export const LAST_CONNECTED_MODEL_KEY = 'tamblewick_last_connected_model_v1';

// The picture index for the last connected model's product text, or null when unknown.
export function splashDeviceIndex(productText: string | null): number | null {
  if (!productText) return null;
  if (/1320|medieval/i.test(productText)) return 1;
  if (/133|k\.?\s*o\.?\s*ii/i.test(productText)) return 0;
  if (/40|riddim/i.test(productText)) return 2;
  return null;
}

export function readLastConnectedModel(): string | null {
  try {
    const raw = localStorage.getItem(LAST_CONNECTED_MODEL_KEY);
    if (!raw) return null;
    try {
      const parsed = JSON.parse(raw) as unknown;
      if (typeof parsed === 'string') return parsed;
      if (parsed && typeof parsed === 'object') {
        const o = parsed as Record<string, unknown>;
        const text = o.productName ?? o.product ?? o.model ?? o.name;
        return typeof text === 'string' ? text : null;
      }
    } catch {
      return raw;
    }
    return null;
  } catch {
    return null;
  }
}
