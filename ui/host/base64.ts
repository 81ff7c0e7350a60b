// Bytes cross the bridge as Base64 text.

export function bytesToBase64(bytes: Uint8Array): string {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(text);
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
