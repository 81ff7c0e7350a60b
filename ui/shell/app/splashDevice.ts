import ep1320 from '../assets/devices/device-ep1320.svg';
import ep133 from '../assets/devices/device-ep133.svg';
import ep40 from '../assets/devices/device-ep40.svg';

// The start splash's device pictures, in table order: EP-133, EP-1320, EP-40.
export const SPLASH_PICTURES = [ep133, ep1320, ep40] as const;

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
