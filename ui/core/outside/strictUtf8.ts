// Bytes that must be UTF-8 text, read as such: bytes that are not are a misfit named by where
// they start, never replaced with U+FFFD (a name would change, a key would become another).
const fatal = new TextDecoder('utf-8', { fatal: true });

/** The text held bytes that are not UTF-8. */
export class NotUtf8Error extends Error {
  constructor(readonly offset: number) {
    super(`holds bytes that are not UTF-8 text (from byte ${offset})`);
    this.name = 'NotUtf8Error';
  }
}

/** Where the first byte that does not begin a whole UTF-8 character is; -1 when there is none. */
export function firstInvalidUtf8(bytes: Uint8Array): number {
  for (let i = 0; i < bytes.length;) {
    const lead = bytes[i];
    if (lead < 0x80) {
      i++;
      continue;
    }
    const follow =
      lead >= 0xc2 && lead <= 0xdf
        ? 1
        : lead >= 0xe0 && lead <= 0xef
          ? 2
          : lead >= 0xf0 && lead <= 0xf4
            ? 3
            : 0;
    if (follow === 0) return i;
    // the second byte's narrower bounds: no overlong forms, no surrogates, nothing past U+10FFFF
    const second = bytes[i + 1];
    const low = lead === 0xe0 ? 0xa0 : lead === 0xf0 ? 0x90 : 0x80;
    const high = lead === 0xed ? 0x9f : lead === 0xf4 ? 0x8f : 0xbf;
    if (second === undefined || second < low || second > high) return i;
    for (let k = 2; k <= follow; k++) {
      const next = bytes[i + k];
      if (next === undefined || (next & 0xc0) !== 0x80) return i;
    }
    i += follow + 1;
  }
  return -1;
}

/** The bytes as UTF-8 text (a leading byte order mark dropped); `NotUtf8Error` when they are not. */
export function decodeUtf8Strict(bytes: Uint8Array): string {
  try {
    return fatal.decode(bytes);
  } catch {
    throw new NotUtf8Error(Math.max(0, firstInvalidUtf8(bytes)));
  }
}
