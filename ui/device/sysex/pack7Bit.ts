// System Exclusive data bytes must stay below 0x80: every group of up to seven
// bytes is preceded by a byte carrying their high bits (bit c = byte c's bit 7).

export function pack7Bit(bytes: ArrayLike<number>): Uint8Array {
  const n = bytes.length;
  const out = new Uint8Array(n + Math.ceil(n / 7));
  let o = 0;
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
  return out;
}

export function unpack7Bit(packed: ArrayLike<number>): Uint8Array {
  const n = packed.length;
  const out = new Uint8Array(n - Math.ceil(n / 8));
  let o = 0;
  for (let i = 0; i < n; i += 8) {
    const header = packed[i];
    const end = Math.min(i + 8, n);
    for (let j = i + 1; j < end; j++) {
      out[o++] = (((header >> (j - i - 1)) & 1) << 7) | (packed[j] & 0x7f);
    }
  }
  return o === out.length ? out : out.subarray(0, o);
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
