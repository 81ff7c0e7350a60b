// Bytes cross the bridge as Base64 text. The encoder works through a table of character
// pairs into one byte buffer: building the text from `String.fromCharCode` pieces and
// `btoa` costs ten times as much, and a sound or an archive crosses here on every save.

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

export function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

/** Characters decoded per turn: about 1 MiB of bytes, a few milliseconds of work. */
const TURN_CHARS = 4 * 262_144;

/**
 * `base64ToBytes` for long texts, a piece per turn so the page keeps answering while a large
 * file arrives. Text that is not plain padded Base64 is decoded in one go.
 */
export async function base64ToBytesInTurns(
  text: string,
  turnChars = TURN_CHARS,
): Promise<Uint8Array> {
  if (text.length <= turnChars || text.length % 4 !== 0 || turnChars % 4 !== 0)
    return base64ToBytes(text);
  const padding = text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0;
  const out = new Uint8Array((text.length / 4) * 3 - padding);
  let at = 0;
  for (let from = 0; from < text.length; from += turnChars) {
    if (from > 0) await new Promise((resolve) => setTimeout(resolve, 0));
    const binary = atob(text.slice(from, from + turnChars));
    for (let i = 0; i < binary.length; i++) out[at + i] = binary.charCodeAt(i);
    at += binary.length;
  }
  return out;
}
