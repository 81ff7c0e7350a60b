// Conversions of interleaved sample bytes to 16-bit little-endian PCM. A trailing
// partial sample is dropped; rounding is to nearest with halves going up.
import { type ByteSource, clamp, roundHalfUp, toBytes, viewOf } from '../bytes';

const S16_MIN = -32768;
const S16_MAX = 32767;

/** Runs `sampleAt` over every whole sample of `width` bytes and writes 16-bit output. */
function convertSamples(
  source: ByteSource,
  width: number,
  sampleAt: (view: DataView, offset: number) => number,
): Uint8Array {
  const bytes = toBytes(source);
  const count = Math.floor(bytes.length / width);
  const out = new Uint8Array(count * 2);
  const inView = viewOf(bytes);
  const outView = viewOf(out);
  for (let i = 0; i < count; i++) outView.setInt16(i * 2, sampleAt(inView, i * width), true);
  return out;
}

export function convertU8ToS16(source: ByteSource): Uint8Array {
  return convertSamples(source, 1, (view, at) => (view.getUint8(at) - 128) * 256);
}

export function convertS24ToS16(source: ByteSource): Uint8Array {
  return convertSamples(source, 3, (view, at) => {
    let value = view.getUint8(at) | (view.getUint8(at + 1) << 8) | (view.getUint8(at + 2) << 16);
    if (value & 0x800000) value -= 0x1000000;
    return clamp(roundHalfUp(value / 256), S16_MIN, S16_MAX);
  });
}

export function convertS32ToS16(source: ByteSource): Uint8Array {
  return convertSamples(source, 4, (view, at) =>
    clamp(roundHalfUp(view.getInt32(at, true) / 65536), S16_MIN, S16_MAX),
  );
}

function floatToS16(value: number): number {
  if (!Number.isFinite(value)) return 0;
  return roundHalfUp(clamp(value, -1, 1) * 32767);
}

export function convertF32ToS16(source: ByteSource): Uint8Array {
  return convertSamples(source, 4, (view, at) => floatToS16(view.getFloat32(at, true)));
}

export function convertF64ToS16(source: ByteSource): Uint8Array {
  return convertSamples(source, 8, (view, at) => floatToS16(view.getFloat64(at, true)));
}
