// Builds AIFF / AIFF-C header chunks for tests (big-endian).

const ascii = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));

/** Encodes a positive number as an 80-bit extended float. */
export function extended80(value: number): Uint8Array {
  const out = new Uint8Array(10);
  if (value === 0) return out;
  const exponent = Math.floor(Math.log2(value));
  const mantissa = value / 2 ** exponent; // 1 ≤ mantissa < 2
  const view = new DataView(out.buffer);
  view.setUint16(0, exponent + 16383, false);
  const hi = Math.floor(mantissa * 2 ** 31);
  const lo = Math.floor((mantissa * 2 ** 31 - hi) * 2 ** 32);
  view.setUint32(2, hi, false);
  view.setUint32(6, lo, false);
  return out;
}

export interface CommSpec {
  channels: number;
  frames: number;
  bitDepth: number;
  sampleRate: number | Uint8Array;
  compression?: string;
}

/** COMM chunk data (without its 8-byte header). */
export function commData(fields: CommSpec): Uint8Array {
  const size = fields.compression ? 22 + 2 : 18;
  const out = new Uint8Array(size);
  const view = new DataView(out.buffer);
  view.setInt16(0, fields.channels, false);
  view.setUint32(2, fields.frames, false);
  view.setInt16(6, fields.bitDepth, false);
  out.set(
    typeof fields.sampleRate === 'number' ? extended80(fields.sampleRate) : fields.sampleRate,
    8,
  );
  if (fields.compression) out.set(ascii(fields.compression), 18);
  return out;
}

/** MARK chunk data: count then id, position, Pascal-style name padded to even total. */
export function markData(
  markers: Array<{ id: number; position: number; name: string }>,
  count = markers.length,
): Uint8Array {
  const parts: number[] = [count >> 8, count & 0xff];
  for (const m of markers) {
    parts.push(m.id >> 8, m.id & 0xff);
    parts.push(
      (m.position >>> 24) & 0xff,
      (m.position >>> 16) & 0xff,
      (m.position >>> 8) & 0xff,
      m.position & 0xff,
    );
    parts.push(m.name.length, ...ascii(m.name));
    if (m.name.length % 2 === 0) parts.push(0);
  }
  return Uint8Array.from(parts);
}

export const viewOver = (bytes: Uint8Array) =>
  new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
