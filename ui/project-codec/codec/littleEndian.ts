// Little-endian field access on member buffers, with float writes that leave a stored
// value's exact bits alone when the value did not change.

export function view(bytes: Uint8Array): DataView {
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

export function fits(bytes: Uint8Array, offset: number, width: number): boolean {
  return offset >= 0 && offset + width <= bytes.length;
}

export function readU16(bytes: Uint8Array, offset: number): number {
  return view(bytes).getUint16(offset, true);
}

export function readU32(bytes: Uint8Array, offset: number): number {
  return view(bytes).getUint32(offset, true);
}

export function readF32(bytes: Uint8Array, offset: number): number {
  return view(bytes).getFloat32(offset, true);
}

export function writeU16(bytes: Uint8Array, offset: number, value: number): void {
  if (fits(bytes, offset, 2)) view(bytes).setUint16(offset, value & 0xffff, true);
}

export function writeU32(bytes: Uint8Array, offset: number, value: number): void {
  if (fits(bytes, offset, 4)) view(bytes).setUint32(offset, value >>> 0, true);
}

export function writeU8(bytes: Uint8Array, offset: number, value: number): void {
  if (offset >= 0 && offset < bytes.length) bytes[offset] = value & 0xff;
}

/**
 * Writes a float unless the stored one already reads as the same number. Rewriting a
 * float that did not change could still alter its bits (NaN payloads), and an unedited
 * member must come back byte for byte.
 */
export function writeF32Kept(bytes: Uint8Array, offset: number, value: number): void {
  if (!fits(bytes, offset, 4)) return;
  const stored = readF32(bytes, offset);
  if (Object.is(stored, value) || (Number.isNaN(stored) && Number.isNaN(value))) return;
  view(bytes).setFloat32(offset, value, true);
}

export function writeF32(bytes: Uint8Array, offset: number, value: number): void {
  if (fits(bytes, offset, 4)) view(bytes).setFloat32(offset, value, true);
}

/**
 * A tempo as the members store it: rounded to one decimal, or null when that is not a number
 * above 0 (a tiny positive value rounds to 0.0, which is no tempo either).
 */
export function decodeTempo(value: number): number | null {
  const tenths = Number.isFinite(value) ? Math.round(value * 10) : 0;
  return tenths > 0 ? tenths / 10 : null;
}

/** A fresh buffer of `size` bytes holding a copy of `source` (or zeros), cut or zero-filled. */
export function resizedCopy(source: Uint8Array | undefined, size: number): Uint8Array {
  const out = new Uint8Array(size);
  if (source) out.set(source.subarray(0, Math.min(size, source.length)));
  return out;
}
