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

const KNOWN = new Set<string>(HOST_ERROR_KINDS);

export function isHostErrorKind(value: unknown): value is HostErrorKind {
  return typeof value === 'string' && KNOWN.has(value);
}

/** A refusal of the host: `message` is the program's text unchanged. */
export class HostError extends Error {
  readonly kind: HostErrorKind;

  constructor(kind: HostErrorKind, message: string) {
    super(message);
    this.kind = kind;
  }
}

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
