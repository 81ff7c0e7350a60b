// The error the sharing-service client raises for refused requests, and how a refused
// response is read into one.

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
