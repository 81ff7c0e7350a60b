// JSON read from outside (archive records, patch files, device metadata) is parsed only once a
// forward scan has shown it nests no deeper than any record needs: a 4 KB text of arrays nested
// a million deep costs the scan a few dozen characters instead of the parser seconds.

/** Deepest nesting of arrays and objects any record read from a file may have. */
export const MAX_JSON_DEPTH = 64;

/** Characters scanned for depth and handed to the parser, so tests can count the work. */
export const boundedJsonWork = { scanned: 0, parsed: 0 };

/**
 * Whether the JSON text nests arrays or objects deeper than `limit`. One forward scan that
 * stops at the first level past the limit, so a hostile text costs at most its length and
 * usually far less; parsing such a text would cost seconds and deep recursion.
 */
export function jsonNestsDeeperThan(text: string, limit = MAX_JSON_DEPTH): boolean {
  let depth = 0;
  let inString = false;
  let at = 0;
  try {
    for (; at < text.length; at++) {
      const char = text.charCodeAt(at);
      if (inString) {
        if (char === 0x5c) at++;
        else if (char === 0x22) inString = false;
      } else if (char === 0x22) {
        inString = true;
      } else if (char === 0x7b || char === 0x5b) {
        if (++depth > limit) return true;
      } else if (char === 0x7d || char === 0x5d) {
        depth--;
      }
    }
    return false;
  } finally {
    boundedJsonWork.scanned += Math.min(at + 1, text.length);
  }
}

/** The refusal of a text nested past `MAX_JSON_DEPTH`. */
export class JsonDepthError extends Error {
  constructor() {
    super(`the JSON nests deeper than ${MAX_JSON_DEPTH} levels`);
    this.name = 'JsonDepthError';
  }
}

/**
 * `JSON.parse` of outside text, refused with a `JsonDepthError` before parsing when it nests
 * deeper than `MAX_JSON_DEPTH`; a text that is not JSON throws the parser's `SyntaxError`.
 */
export function parseBoundedJson(
  text: string,
  reviver?: (key: string, value: unknown) => unknown,
): unknown {
  if (jsonNestsDeeperThan(text)) throw new JsonDepthError();
  boundedJsonWork.parsed += text.length;
  return JSON.parse(text, reviver);
}
