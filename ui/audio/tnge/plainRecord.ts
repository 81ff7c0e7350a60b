// Metadata read from files and devices is untrusted JSON: keys such as "__proto__"
// must never reach an assignment that would change an object's prototype.

export type PlainRecord = Record<string, unknown>;

const FORBIDDEN_KEYS = new Set(['__proto__']);

export function isPlainObject(value: unknown): value is PlainRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Deepest nesting of arrays and objects any record read from a file may have. */
export const MAX_JSON_DEPTH = 64;

/**
 * Whether the JSON text nests arrays or objects deeper than `limit`. One forward scan that
 * stops at the first level past the limit, so a hostile text costs at most its length and
 * usually far less; parsing such a text would cost seconds and deep recursion.
 */
export function jsonNestsDeeperThan(text: string, limit = MAX_JSON_DEPTH): boolean {
  let depth = 0;
  let inString = false;
  for (let at = 0; at < text.length; at++) {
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
}

/** JSON.parse that drops "__proto__" keys at every depth and refuses runaway nesting. */
export function parseJsonSafely(text: string): unknown {
  if (jsonNestsDeeperThan(text)) {
    throw new Error(`the JSON nests deeper than ${MAX_JSON_DEPTH} levels`);
  }
  return JSON.parse(text, (key, value: unknown) => (FORBIDDEN_KEYS.has(key) ? undefined : value));
}

/** Copies own enumerable keys onto `target`, skipping the forbidden ones. */
export function assignSafely(target: PlainRecord, source: PlainRecord): PlainRecord {
  for (const key of Object.keys(source)) {
    if (!FORBIDDEN_KEYS.has(key)) target[key] = source[key];
  }
  return target;
}
