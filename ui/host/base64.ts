// Bytes cross the bridge as Base64 text.

export function bytesToBase64(bytes: Uint8Array): string {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    // apply takes the typed array as it is; a spread walks it through its iterator, many
    // times slower on a file of megabytes.
    const chunk = bytes.subarray(i, i + 0x8000) as unknown as number[];
    text += String.fromCharCode.apply(null, chunk);
  }
  return btoa(text);
}

export function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}
