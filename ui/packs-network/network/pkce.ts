// The proof key of the browser sign-in (S256): a random verifier, its SHA-256 challenge
// and a random state, all in unpadded base64url; and the sign-in address built from them.
import { type NetworkConfig, networkOrigin } from './networkConfig';

export interface PkcePair {
  verifier: string;
  challenge: string;
  state: string;
}

export const DEFAULT_SIGN_IN_SCOPES = ['read', 'account'] as const;

export function toBase64Url(bytes: Uint8Array): string {
  let text = '';
  for (const byte of bytes) text += String.fromCharCode(byte);
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function randomBytes(count: number): Uint8Array {
  return crypto.getRandomValues(new Uint8Array(count));
}

export async function s256Challenge(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier));
  return toBase64Url(new Uint8Array(digest));
}

export async function createPkcePair(): Promise<PkcePair> {
  const verifier = toBase64Url(randomBytes(32));
  return {
    verifier,
    challenge: await s256Challenge(verifier),
    state: toBase64Url(randomBytes(16)),
  };
}

export function buildSignInUrl(
  config: NetworkConfig,
  pkce: PkcePair,
  scopes: readonly string[] = DEFAULT_SIGN_IN_SCOPES,
): string {
  const url = new URL('/app-auth', networkOrigin(config) + '/');
  url.search = new URLSearchParams([
    ['app', config.appId],
    ['challenge', pkce.challenge],
    ['state', pkce.state],
    ['scope', scopes.join(' ')],
    ['redirect', `${config.scheme}://auth`],
  ]).toString();
  return url.toString();
}
