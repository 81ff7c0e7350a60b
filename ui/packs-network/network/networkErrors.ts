// The error the sharing-service client raises for refused requests, how a refused
// response is read into one, and the texts a user sees for either.
import { errorText, sessionLog } from '../../core';

export class VelloranError extends Error {
  readonly status: number;
  readonly code: string;
  readonly retryAfter?: number;

  constructor(status: number, code: string, message?: string, retryAfter?: number) {
    super(message ?? `${code} (${status})`);
    this.name = 'VelloranError';
    this.status = status;
    this.code = code;
    if (retryAfter !== undefined) this.retryAfter = retryAfter;
  }
}

export function isVelloranError(error: unknown): error is VelloranError {
  return error instanceof VelloranError;
}

// The service's JSON error body ({error, message, retryAfter}) when it sent one, and a
// positive "retry-after" header, which wins over the body's retry time.
export async function readNetworkError(response: Response): Promise<VelloranError> {
  let code = 'http_error';
  let message: string | undefined;
  let retryAfter: number | undefined;
  try {
    const body: unknown = JSON.parse(await response.text());
    if (body && typeof body === 'object') {
      const record = body as Record<string, unknown>;
      if (typeof record.error === 'string' && record.error) code = record.error;
      if (typeof record.message === 'string' && record.message) message = record.message;
      if (typeof record.retryAfter === 'number' && Number.isFinite(record.retryAfter))
        retryAfter = record.retryAfter;
    }
  } catch {
    // Not JSON: the defaults stand.
  }
  const header = response.headers.get('retry-after');
  const seconds = header === null || header.trim() === '' ? NaN : Number(header);
  if (Number.isFinite(seconds) && seconds > 0) retryAfter = seconds;
  return new VelloranError(response.status, code, message, retryAfter);
}

/** Raised when the sharing service could not be reached at all (no answer, no connection). */
export class SharingUnreachableError extends Error {
  constructor() {
    super('The sharing service did not answer. Check your connection and try again.');
    this.name = 'SharingUnreachableError';
  }
}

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
