// The app-token endpoints: exchanging a sign-in code, refreshing and revoking a token,
// and when a token is due for refreshing.
import { checkRecord, sessionLog } from '../../core';
import { type FetchFn, type NetworkConfig, networkApiBase, pageFetch } from './networkConfig';
import { ANSWER_NAMES, AppTokenRecord } from './networkRecords';
import type { AppToken } from './networkTypes';

const DAY_MS = 86_400_000;
export const TOKEN_LIFETIME_DAYS = 90;

export function postAuthRequest(
  config: NetworkConfig,
  path: string,
  body?: unknown,
  token?: string,
  fetchFn: FetchFn = pageFetch,
): Promise<Response> {
  const headers: Record<string, string> = { 'content-type': 'application/json' };
  if (token) headers.authorization = `Bearer ${token}`;
  const init: RequestInit = { method: 'POST', headers };
  if (body !== undefined) init.body = JSON.stringify(body);
  return fetchFn(networkApiBase(config) + path, init);
}

/** The token of an answer read through its schema, or none (the damage goes to the log). */
function asAppToken(body: unknown): AppToken | null {
  const reading = checkRecord(AppTokenRecord, body, ANSWER_NAMES.token);
  if (reading.ok) return reading.value;
  sessionLog('warn', `Sharing service answer refused: ${reading.damage.message}`);
  return null;
}

export async function exchangeSignInCode(
  config: NetworkConfig,
  code: string,
  verifier: string,
  fetchFn: FetchFn = pageFetch,
): Promise<AppToken> {
  const response = await postAuthRequest(
    config,
    '/auth/app/token',
    { code, codeVerifier: verifier },
    undefined,
    fetchFn,
  );
  if (!response.ok) throw new Error(`Token exchange failed (${response.status}).`);
  let token: AppToken | null = null;
  try {
    token = asAppToken(await response.json());
  } catch {
    token = null;
  }
  if (!token) throw new Error('Token exchange returned an unexpected body.');
  return token;
}

// A fresh token, or null when the service refused or answered something unusable.
export async function refreshAppToken(
  config: NetworkConfig,
  token: string,
  fetchFn: FetchFn = pageFetch,
): Promise<AppToken | null> {
  const response = await postAuthRequest(config, '/auth/app/refresh', undefined, token, fetchFn);
  if (!response.ok) return null;
  try {
    return asAppToken(await response.json());
  } catch {
    return null;
  }
}

export async function revokeAppToken(
  config: NetworkConfig,
  token: string,
  fetchFn: FetchFn = pageFetch,
): Promise<void> {
  try {
    await postAuthRequest(config, '/auth/app/revoke', undefined, token, fetchFn);
  } catch {
    // The token is forgotten here either way; the service lets it lapse.
  }
}

// Refresh once less than a third of the lifetime is left, or when the expiry is unreadable.
export function tokenNeedsRefresh(
  expiresAt: string,
  lifetimeDays = TOKEN_LIFETIME_DAYS,
  now = Date.now(),
): boolean {
  const expires = Date.parse(expiresAt);
  if (Number.isNaN(expires)) return true;
  return expires - now < (lifetimeDays / 3) * DAY_MS;
}
