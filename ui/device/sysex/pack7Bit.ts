// System Exclusive data bytes must stay below 0x80: every group of up to seven
// bytes is preceded by a byte carrying their high bits (bit c = byte c's bit 7).

/** Bytes `n` data bytes take once packed. */
export const packedLength = (n: number): number => n + Math.ceil(n / 7);

export function pack7Bit(bytes: ArrayLike<number>): Uint8Array {
  const out = new Uint8Array(packedLength(bytes.length));
  pack7BitInto(bytes, bytes.length, out, 0);
  return out;
}

/** Packs the first `n` of `bytes` into `out` from `at`; answers the bytes written. */
export function pack7BitInto(
  bytes: ArrayLike<number>,
  n: number,
  out: Uint8Array,
  at: number,
): number {
  let o = at;
  for (let start = 0; start < n; start += 7) {
    const end = Math.min(start + 7, n);
    const headerAt = o++;
    let header = 0;
    for (let i = start; i < end; i++) {
      const b = bytes[i];
      if (b & 0x80) header |= 1 << (i - start);
      out[o++] = b & 0x7f;
    }
    out[headerAt] = header;
  }
  return o - at;
}

/** Bytes `n` packed bytes hold once unpacked (a last group may be short). */
export const unpackedLength = (n: number): number => n - Math.ceil(n / 8);

export function unpack7Bit(packed: ArrayLike<number>): Uint8Array {
  const out = new Uint8Array(unpackedLength(packed.length));
  const o = unpack7BitInto(packed, out, 0);
  return o === out.length ? out : out.subarray(0, o);
}

/** Unpacks `packed` into `out` from `at`; answers the bytes written. */
export function unpack7BitInto(packed: ArrayLike<number>, out: Uint8Array, at: number): number {
  const n = packed.length;
  let o = at;
  for (let i = 0; i < n; i += 8) {
    const header = packed[i];
    const end = Math.min(i + 8, n);
    for (let j = i + 1; j < end; j++) {
      out[o++] = (((header >> (j - i - 1)) & 1) << 7) | (packed[j] & 0x7f);
    }
  }
  return o - at;
}

const utf8 = new TextDecoder();

/** Text from `offset` up to the first 0 byte (or the end); bytesRead counts the terminator. */
export function readNulString(
  bytes: Uint8Array,
  offset: number,
): { text: string; bytesRead: number } {
  let end = offset;
  while (end < bytes.length && bytes[end] !== 0) end++;
  const text = utf8.decode(bytes.subarray(offset, end));
  return { text, bytesRead: end - offset + 1 };
}
