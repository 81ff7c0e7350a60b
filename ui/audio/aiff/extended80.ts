// The 80-bit IEEE extended float that AIFF uses for its sample rate (big-endian).

function decode(view: DataView, offset: number): number {
  const signAndExponent = view.getUint16(offset, false);
  const hi = view.getUint32(offset + 2, false);
  const lo = view.getUint32(offset + 6, false);
  const exponent = signAndExponent & 0x7fff;
  if (exponent === 0 && hi === 0 && lo === 0) return 0;
  const sign = signAndExponent & 0x8000 ? -1 : 1;
  const mantissa = hi * 2 ** 32 + lo;
  return sign * mantissa * 2 ** (exponent - 16383 - 63);
}

/**
 * Reads an 80-bit extended float. With a byte array the offset defaults to 0 and fewer
 * than 10 remaining bytes throw; a DataView reads at the given offset.
 */
export function readExtended80(source: DataView | Uint8Array, offset = 0): number {
  if (source instanceof Uint8Array) {
    if (offset < 0 || source.length - offset < 10)
      throw new Error('Buffer too small to contain 80-bit float');
    return decode(new DataView(source.buffer, source.byteOffset, source.byteLength), offset);
  }
  return decode(source, offset);
}
