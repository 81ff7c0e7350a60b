// Metadata read from files and devices is untrusted JSON: keys such as "__proto__"
// must never reach an assignment that would change an object's prototype.
import { parseBoundedJson } from '../../core/outside/boundedJson';

export type PlainRecord = Record<string, unknown>;

const FORBIDDEN_KEYS = new Set(['__proto__']);

export function isPlainObject(value: unknown): value is PlainRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** JSON.parse that drops "__proto__" keys at every depth and refuses runaway nesting. */
export function parseJsonSafely(text: string): unknown {
  return parseBoundedJson(text, (key, value: unknown) =>
    FORBIDDEN_KEYS.has(key) ? undefined : value,
  );
}

/** Copies own enumerable keys onto `target`, skipping the forbidden ones. */
export function assignSafely(target: PlainRecord, source: PlainRecord): PlainRecord {
  for (const key of Object.keys(source)) {
    if (!FORBIDDEN_KEYS.has(key)) target[key] = source[key];
  }
  return target;
}
