// The error the page sees when the desktop program refuses a command: the kind of failure
// beside the exact text the program gave.

/** Every kind the program answers a refused command with (`ErrorKind` on the native side). */
export const HOST_ERROR_KINDS = [
  'failed',
  'cancelled',
  'busy',
  'not-found',
  'out-of-scope',
  'malformed',
  'too-large',
  'io',
  'unavailable',
  'internal',
] as const;

export type HostErrorKind = (typeof HOST_ERROR_KINDS)[number];

/** A guard for one closed set of kinds: true only for a name in `kinds`. */
export function kindGuard<K extends string>(kinds: readonly K[]): (value: unknown) => value is K {
  const known = new Set<string>(kinds);
  return (value: unknown): value is K => typeof value === 'string' && known.has(value);
}

export const isHostErrorKind = kindGuard(HOST_ERROR_KINDS);

/** An error with a kind of a closed set beside its text; the name stays "Error". */
export class KindedFailure<K extends string> extends Error {
  readonly kind: K;

  constructor(kind: K, message: string) {
    super(message);
    this.kind = kind;
  }
}

/** A refusal of the host: `message` is the program's text unchanged. */
export class HostError extends KindedFailure<HostErrorKind> {}

function textOf(value: unknown): string {
  if (typeof value === 'string') return value;
  if (value instanceof Error) return value.message;
  if (
    value &&
    typeof value === 'object' &&
    typeof (value as { message?: unknown }).message === 'string'
  )
    return (value as { message: string }).message;
  return JSON.stringify(value) ?? String(value);
}

/**
 * What a rejected call becomes: `{ kind, message }` from the program (or an error with a
 * `kind`) keeps its kind; a bare text, or a kind this page does not know, is `failed`.
 */
export function toHostError(value: unknown): HostError {
  if (value instanceof HostError) return value;
  const kind = value && typeof value === 'object' ? (value as { kind?: unknown }).kind : undefined;
  return new HostError(isHostErrorKind(kind) ? kind : 'failed', textOf(value));
}
