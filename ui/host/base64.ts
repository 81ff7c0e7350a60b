// Bytes the page sends cross the bridge as Base64 text (reads come back as bytes, `hostBytes.ts`),
// and so do the pieces of an HTTP response's body. The encoder works through a table of
// character pairs into one byte buffer: building the text from `String.fromCharCode` pieces
// and `btoa` costs ten times as much, and a sound or an archive crosses here on every save.

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const PAD = 61; // '='

let pairs: Uint16Array | null = null;

// The two characters of every 12-bit value as one 16-bit store, in the machine's byte order.
function pairTable(): Uint16Array {
  if (pairs) return pairs;
  const littleEndian = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;
  pairs = new Uint16Array(4096);
  for (let v = 0; v < 4096; v++) {
    const first = ALPHABET.charCodeAt(v >> 6);
    const second = ALPHABET.charCodeAt(v & 63);
    pairs[v] = littleEndian ? first | (second << 8) : (first << 8) | second;
  }
  return pairs;
}

const latin1 = new TextDecoder('latin1');

export function bytesToBase64(bytes: Uint8Array): string {
  const table = pairTable();
  const length = bytes.length;
  const whole = length - (length % 3);
  const out = new Uint8Array(Math.ceil(length / 3) * 4);
  const out16 = new Uint16Array(out.buffer);
  let at = 0;
  for (let i = 0; i < whole; i += 3) {
    const v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out16[at++] = table[v >> 12];
    out16[at++] = table[v & 4095];
  }
  const rest = length - whole;
  if (rest > 0) {
    const v = (bytes[whole] << 16) | (rest === 2 ? bytes[whole + 1] << 8 : 0);
    let k = at * 2;
    out[k++] = ALPHABET.charCodeAt(v >> 18);
    out[k++] = ALPHABET.charCodeAt((v >> 12) & 63);
    out[k++] = rest === 2 ? ALPHABET.charCodeAt((v >> 6) & 63) : PAD;
    out[k] = PAD;
  }
  // Every byte is an ASCII character, which Latin-1 maps to itself.
  return latin1.decode(out);
}

// The twelve-bit value of every pair of ASCII characters (first << 7 | second): 4096 for a
// pair with a character outside the alphabet.
let pairValues: Uint16Array | null = null;

function pairValueTable(): Uint16Array {
  if (pairValues) return pairValues;
  pairValues = new Uint16Array(128 * 128).fill(4096);
  for (let x = 0; x < 64; x++)
    for (let y = 0; y < 64; y++)
      pairValues[(ALPHABET.charCodeAt(x) << 7) | ALPHABET.charCodeAt(y)] = (x << 6) | y;
  return pairValues;
}

const ascii = new TextEncoder();
/** Characters turned into bytes at a time: small enough to stay in the processor's cache. */
const SCRATCH_CHARS = 64 * 1024;
let scratch: Uint8Array | null = null;

/**
 * Decodes the unpadded quads of `text` from `from` to `to` (both multiples of 4) into `out`
 * from `at`: the characters are first written as bytes by the platform's encoder (a text of
 * ASCII is one byte a character), then each pair of them goes through a table. No binary
 * string in between, several times faster than `atob` and a copy loop, and about a third
 * faster than looking up each character code. False when a character is outside the alphabet.
 */
export function decodeQuads(text: string, from: number, to: number, out: Uint8Array, at: number) {
  const table = pairValueTable();
  scratch ??= new Uint8Array(SCRATCH_CHARS);
  const bytes = scratch;
  let outside = 0;
  let o = at;
  for (let start = from; start < to; start += SCRATCH_CHARS) {
    const length = Math.min(SCRATCH_CHARS, to - start);
    const { read, written } = ascii.encodeInto(text.substring(start, start + length), bytes);
    // A character beyond ASCII takes more than one byte.
    if (read !== length || written !== length) return false;
    for (let i = 0; i < length; i += 4) {
      const hi = table[(bytes[i] << 7) | bytes[i + 1]];
      const lo = table[(bytes[i + 2] << 7) | bytes[i + 3]];
      outside |= hi | lo;
      const v = (hi << 12) | lo;
      out[o++] = v >> 16;
      out[o++] = (v >> 8) & 255;
      out[o++] = v & 255;
    }
  }
  return (outside & 4096) === 0;
}

export function atobBytes(text: string): Uint8Array {
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

/** Plain padded Base64: its output, sized, with the last quad (which may be padded) in place. */
export function paddedOutput(text: string): Uint8Array | null {
  if (text.length === 0 || text.length % 4 !== 0) return null;
  const body = text.length - 4;
  let tail: Uint8Array;
  try {
    tail = atobBytes(text.slice(body));
  } catch {
    return null;
  }
  const out = new Uint8Array((body / 4) * 3 + tail.length);
  out.set(tail, (body / 4) * 3);
  return out;
}

export function base64ToBytes(text: string): Uint8Array {
  const out = paddedOutput(text);
  if (out && decodeQuads(text, 0, text.length - 4, out, 0)) return out;
  return atobBytes(text);
}
