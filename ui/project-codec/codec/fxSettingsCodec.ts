// The master-effect member: effect type, knob positions and a few trailing bytes.
import { readF32, readU32, writeF32Kept, writeU32 } from './littleEndian';
import type { FxSettings } from './projectModel';

export const MIN_FX_SIZE = 8;
const DEFAULT_FX_SIZE = 160;
const MAX_FX_PARAMS = 36;
export const FX_TRAILING_COUNT = 8;

export function fxParamCapacity(length: number): number {
  return Math.max(0, Math.min(MAX_FX_PARAMS, Math.floor((length - 8) / 4)));
}

export function decodeFxSettings(bytes: Uint8Array): FxSettings {
  if (bytes.length < MIN_FX_SIZE) {
    throw new Error(`Invalid fx_settings file size: ${bytes.length} bytes (minimum 8)`);
  }
  const count = fxParamCapacity(bytes.length);
  const params: number[] = [];
  for (let i = 0; i < count; i++) params.push(readF32(bytes, 8 + 4 * i));
  const trailingStart = 8 + 4 * count;
  const trailingBytes: number[] = [];
  for (let i = 0; i < FX_TRAILING_COUNT; i++) {
    const at = trailingStart + i;
    trailingBytes.push(at < bytes.length ? bytes[at] : 0);
  }
  return {
    header: readU32(bytes, 0),
    effectType: readU32(bytes, 4),
    params,
    trailingBytes,
    rawBytes: bytes.slice(),
  };
}

export function encodeFxSettings(fx: FxSettings): Uint8Array {
  const out = fx.rawBytes ? fx.rawBytes.slice() : new Uint8Array(DEFAULT_FX_SIZE);
  writeU32(out, 0, fx.header);
  writeU32(out, 4, fx.effectType);
  const count = fxParamCapacity(out.length);
  for (let i = 0; i < count; i++) writeF32Kept(out, 8 + 4 * i, fx.params[i] ?? 0);
  const trailingStart = 8 + 4 * count;
  fx.trailingBytes.slice(0, FX_TRAILING_COUNT).forEach((value, i) => {
    if (trailingStart + i < out.length) out[trailingStart + i] = value;
  });
  return out;
}
