// The error the sharing-service client raises for refused requests, how a refused
// response is read into one, how an answer is read through its schema, and the texts a user
// sees for either.
import type * as z from 'zod';
import { type RecordDamageError, checkRecord, errorText, sessionLog } from '../../core';
import { readBodyWithin, responsePieces } from '../../core/outside/boundedBody';
import { parseBoundedJson } from '../../core/outside/boundedJson';
import { cutServiceText } from '../../core/outside/outsideText';
import { SharingTimeoutError } from './answerDeadline';
import { ANSWER_NAMES, MAX_ANSWER_BYTES, MAX_RETRY_SECONDS, RefusalRecord } from './networkRecords';

export class VelloranError extends Error {
  readonly status: number;
  readonly code: string;
  readonly retryAfter?: number;

  constructor(
    status: number,
    code: string,
    message?: string,
    retryAfter?: number,
    /** The damage of an answer that does not fit its schema. */
    cause?: RecordDamageError,
  ) {
    super(message ?? `${code} (${status})`, cause ? { cause } : undefined);
    this.name = 'VelloranError';
    this.status = status;
    this.code = code;
    if (retryAfter !== undefined) this.retryAfter = retryAfter;
  }
}

export function isVelloranError(error: unknown): error is VelloranError {
  return error instanceof VelloranError;
}

/**
 * An answer read through its schema. One that does not fit is refused as a "bad_response"
 * whose text names the entry and field (or the caller's text, where one is fixed); the
 * damage goes to the log and rides on the error as its cause.
 */
export function readAnswer<S extends z.ZodType>(
  schema: S,
  body: unknown,
  name: string,
  text?: (damage: RecordDamageError) => string | undefined,
): z.output<S> {
  const reading = checkRecord(schema, body, name);
  if (reading.ok) return reading.value;
  const { damage } = reading;
  sessionLog('warn', `Sharing service answer refused: ${damage.message}`);
  const message = text?.(damage) ?? `${damageSentence(damage.message)} Try again later.`;
  throw new VelloranError(200, 'bad_response', message, undefined, damage);
}

/** "the sharing service's item is damaged: …" as a sentence of its own. */
const damageSentence = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

/** True when the damage is at one of these fields, or the answer is no object at all. */
export const damageAt = (damage: RecordDamageError, ...fields: string[]) =>
  damage.faults.some(
    (fault) =>
      fault.path.length === 0 ||
      (fault.path.length === 1 && fields.includes(String(fault.path[0]))),
  );

// The service's JSON error body ({error, message, retryAfter}) when it sent one, and a
// positive "retry-after" header, which wins over the body's retry time. A body that is not
// JSON (or is longer than any answer is read) leaves the defaults; one whose fields do not
// fit is named in the log and leaves them too (the refusal stands on its status). The
// service's message is cut to what an alert shows; a wait of more than a day is none.
export async function readNetworkError(response: Response): Promise<VelloranError> {
  let code = 'http_error';
  let message: string | undefined;
  let retryAfter: number | undefined;
  let body: unknown;
  let json = true;
  try {
    const bytes = await readBodyWithin(responsePieces(response), MAX_ANSWER_BYTES);
    body = parseBoundedJson(new TextDecoder().decode(bytes));
  } catch {
    json = false;
  }
  if (json && body !== null && typeof body === 'object') {
    const reading = checkRecord(RefusalRecord, body, ANSWER_NAMES.refusal);
    if (reading.ok) {
      if (reading.value.error) code = reading.value.error;
      if (reading.value.message) message = cutServiceText(reading.value.message);
      retryAfter = reading.value.retryAfter;
    } else {
      sessionLog('warn', `Sharing service refusal read by its status: ${reading.damage.message}`);
    }
  }
  const header = response.headers.get('retry-after');
  const seconds = header === null || header.trim() === '' ? NaN : Number(header);
  if (Number.isFinite(seconds) && seconds > 0 && seconds <= MAX_RETRY_SECONDS) retryAfter = seconds;
  return new VelloranError(response.status, code, message, retryAfter);
}

/** Raised when the sharing service could not be reached at all (no answer, no connection). */
export class SharingUnreachableError extends Error {
  constructor() {
    super('The sharing service did not answer. Check your connection and try again.');
    this.name = 'SharingUnreachableError';
  }
}

/** The service may have done what was asked without the answer coming back. */
export const answerLost = (error: unknown) =>
  error instanceof SharingUnreachableError || error instanceof SharingTimeoutError;

const hasDefaultMessage = (error: VelloranError) =>
  error.message === `${error.code} (${error.status})`;

// A refusal the service did not explain: what happened and what to do, by status.
function unexplainedRefusalText(status: number): string {
  if (status === 401 || status === 403)
    return 'The sharing service no longer accepts your sign-in. Sign in again and try again.';
  if (status === 404 || status === 410) return 'The sharing service no longer has this item.';
  if (status >= 500)
    return `The sharing service had a problem (error ${status}). Try again in a few minutes.`;
  return `The sharing service refused the request (error ${status}). Try again later.`;
}

/**
 * The text a user sees for a failed sharing request: the service's own message when it sent
 * one, a plain account of a refusal it did not explain (its code and status go to the log),
 * the message of any other failure, else the caller's fallback.
 */
export function sharingFailureText(error: unknown, fallback: string): string {
  if (isVelloranError(error)) {
    if (!hasDefaultMessage(error)) return error.message;
    sessionLog('warn', `Sharing service refused a request: ${error.code} (${error.status})`);
    return unexplainedRefusalText(error.status);
  }
  // A thrown text is no message of ours: the caller's fallback says what failed.
  return error instanceof Error ? errorText(error, fallback) : fallback;
}
