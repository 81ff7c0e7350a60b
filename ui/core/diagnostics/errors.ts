// The one error vocabulary of the page: a closed set of failure kinds, the kind of any
// thrown value, and the texts of an error for the user and for the log.
import { HOST_ERROR_KINDS, kindGuard, KindedFailure } from '../../host';

/**
 * Every kind a failure can have. The host's kinds come from the desktop program (see
 * `HOST_ERROR_KINDS`); `device-gone` is the page's own: the device is not connected,
 * vanished or stopped answering a request.
 */
export const ERROR_KINDS = [...HOST_ERROR_KINDS, 'device-gone'] as const;

export type ErrorKind = (typeof ERROR_KINDS)[number];

export const isErrorKind = kindGuard<ErrorKind>(ERROR_KINDS);

/** An error the page raises with a kind; its text is shown as it is. */
export class KindedError extends KindedFailure<ErrorKind> {}

/**
 * The kind of whatever was thrown: the `kind` an error carries when it is one of the set,
 * `failed` for anything else (a platform error, a text, an error of another vocabulary).
 */
export function errorKind(error: unknown): ErrorKind {
  if (error && typeof error === 'object') {
    const kind = (error as { kind?: unknown }).kind;
    if (isErrorKind(kind)) return kind;
  }
  return 'failed';
}

/** True when the thrown value is of one of `kinds`. */
export function isErrorOfKind(error: unknown, ...kinds: ErrorKind[]): boolean {
  return kinds.includes(errorKind(error));
}

function ownMessage(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error && typeof error === 'object') {
    const message = (error as { message?: unknown }).message;
    if (typeof message === 'string') return message;
  }
  if (typeof error === 'number' || typeof error === 'bigint' || typeof error === 'boolean')
    return String(error);
  return '';
}

/**
 * The text of an unknown thrown value, for the user: an error's (or DOMException's, or a
 * rejection record's) message, a thrown text itself; `fallback` when there is none or it
 * is blank, so nobody reads "undefined" or "[object Object]".
 */
export function errorText(error: unknown, fallback = 'unknown error'): string {
  const message = ownMessage(error);
  return message.trim() ? message : fallback;
}

/** The error's name when it has one ("NotAllowedError", "AbortError"), else ''. */
export function errorName(error: unknown): string {
  if (error && typeof error === 'object') {
    const name = (error as { name?: unknown }).name;
    if (typeof name === 'string') return name;
  }
  return '';
}

/**
 * The text of an unknown thrown value for a log line: "<name>: <message>" where the name
 * says more than "Error" ("NotAllowedError: Permission denied"), the message alone
 * otherwise. The desktop log would turn a logged DOMException into "[object DOMException]".
 */
export function errorLogText(error: unknown): string {
  const text = errorText(error, error === undefined || error === null ? String(error) : '');
  const name = errorName(error);
  return name && name !== 'Error' ? `${name}: ${text}` : text;
}
