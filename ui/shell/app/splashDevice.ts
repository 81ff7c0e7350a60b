// The start splash's device pictures and the last connected model it shows first.
import { DEVICE_MODEL_SPECS, DEVICE_PICTURES, resolveDeviceModel } from './integrations';

// One picture per model, in the model table's order.
export const SPLASH_PICTURES = DEVICE_MODEL_SPECS.map((s) => DEVICE_PICTURES[s.picture]);

export const LAST_CONNECTED_MODEL_KEY = 'tamblewick_last_connected_model_v1';

// The picture index for the last connected model's product text, or null when unknown.
export function splashDeviceIndex(productText: string | null): number | null {
  const model = resolveDeviceModel(productText);
  const index = DEVICE_MODEL_SPECS.findIndex((s) => s.model === model);
  return index < 0 ? null : index;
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
