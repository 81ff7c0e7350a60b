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

/**
 * Where a JSON text names one key twice in the same object, as the path of keys and indexes
 * to the second one; null when no key repeats. `JSON.parse` keeps the last value and other
 * readers may keep the first, so such a record reads two ways. Call it on text that parsed:
 * one forward scan that decodes keys only, so it costs the text's length.
 */
export function jsonDuplicateKey(text: string): Array<string | number> | null {
  type Frame = { keys: Set<string>; key?: string; expectKey: boolean } | { index: number };
  const frames: Frame[] = [];
  const pathTo = (key: string) => [
    ...frames.slice(0, -1).map((frame) => ('index' in frame ? frame.index : (frame.key ?? ''))),
    key,
  ];
  let at = 0;
  try {
    for (; at < text.length; at++) {
      const char = text.charCodeAt(at);
      if (char === 0x22) {
        const start = at;
        for (at++; at < text.length && text.charCodeAt(at) !== 0x22; at++)
          if (text.charCodeAt(at) === 0x5c) at++;
        const top = frames[frames.length - 1];
        if (top && 'keys' in top && top.expectKey) {
          const key = JSON.parse(text.slice(start, at + 1)) as string;
          if (top.keys.has(key)) return pathTo(key);
          top.keys.add(key);
          top.key = key;
          top.expectKey = false;
        }
      } else if (char === 0x7b) {
        frames.push({ keys: new Set(), expectKey: true });
      } else if (char === 0x5b) {
        frames.push({ index: 0 });
      } else if (char === 0x7d || char === 0x5d) {
        frames.pop();
      } else if (char === 0x2c) {
        const top = frames[frames.length - 1];
        if (top && 'index' in top) top.index++;
        else if (top) top.expectKey = true;
      }
    }
    return null;
  } finally {
    boundedJsonWork.scanned += Math.min(at + 1, text.length);
  }
}
