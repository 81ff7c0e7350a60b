// The app's one sign-in state holder for the sharing service: the held token, the
// browser sign-in in progress, profile loading and token refresh. Operations interleave
// wherever they wait, so results are applied only while they still belong: a profile or
// refresh answer while its token is held, a sign-in while its generation is current.
import { Listeners } from '../../core';
import { exchangeSignInCode, refreshAppToken, revokeAppToken, tokenNeedsRefresh } from './appAuth';
import {
  type FetchFn,
  type NetworkConfig,
  networkDisplayAddress,
  pageFetch,
} from './networkConfig';
import { NetworkClient } from './networkClient';
import { isVelloranError } from './networkErrors';
import type { AppToken, NetworkProfile } from './networkTypes';
import { type PkcePair, buildSignInUrl, createPkcePair } from './pkce';

export const PENDING_SIGN_IN_TTL_MS = 600_000;
export const DEFAULT_SESSION_SCOPES = ['read', 'account', 'publish'] as const;

export type AuthStatus = 'unknown' | 'signed-out' | 'signing-in' | 'signed-in';

export interface AuthState {
  status: AuthStatus;
  me: NetworkProfile | null;
  error: string | null;
}

export interface TokenStorage {
  load(): Promise<AppToken | null>;
  save(token: AppToken): Promise<void>;
  clear(): Promise<void>;
}

/** Why a stored sign-in ended without the user signing out. */
export const signedOutText = (config: NetworkConfig) =>
  `${networkDisplayAddress(config)} no longer accepts your sign-in, so you were signed out. Sign in again to publish.`;

export type SignInOutcome = 'applied' | 'superseded';

interface PendingSignIn {
  pkce: PkcePair;
  createdAt: number;
  generation: number;
}

export interface NetworkSession {
  client: NetworkClient;
  config: NetworkConfig;
  getAuthState(): AuthState;
  subscribe(listener: (state: AuthState) => void): () => void;
  initAuth(): Promise<void>;
  ensureFreshToken(): Promise<void>;
  startSignIn(scopes?: readonly string[]): Promise<string>;
  completeSignIn(code: string, state: string): Promise<SignInOutcome>;
  cancelSignIn(): void;
  signOut(): Promise<void>;
}

export function createNetworkSession(
  config: NetworkConfig,
  storage: TokenStorage,
  fetchFn: FetchFn = pageFetch,
  pendingTtlMs = PENDING_SIGN_IN_TTL_MS,
): NetworkSession {
  let state: AuthState = { status: 'unknown', me: null, error: null };
  const listeners = new Listeners<[AuthState]>();
  let token: AppToken | null = null;
  let pending: PendingSignIn | null = null;
  let refreshing: Promise<void> | null = null;
  let generation = 0;

  const client = new NetworkClient(config, fetchFn, () => token?.token ?? null);

  const update = (changes: Partial<AuthState>) => {
    state = { ...state, ...changes };
    listeners.notify(state);
  };
  const statusByToken = (): AuthStatus => (token ? 'signed-in' : 'signed-out');
  const clearStorage = () => storage.clear().catch(() => undefined);

  async function loadProfile(): Promise<void> {
    if (!token) {
      update({ status: 'signed-out', me: null });
      return;
    }
    const asked = token.token;
    try {
      const me = await client.me();
      if (token?.token !== asked) return;
      update({ status: 'signed-in', me, error: null });
    } catch (error) {
      if (token?.token !== asked) return;
      if (isVelloranError(error) && (error.status === 401 || error.status === 403)) {
        // A token the service no longer takes (revoked, or expired there) ends the sign-in;
        // the user is told why rather than finding themselves signed out.
        token = null;
        await clearStorage();
        update({ status: 'signed-out', me: null, error: signedOutText(config) });
      } else {
        update({
          status: 'signed-in',
          error: 'Could not load your profile. You are still signed in.',
        });
      }
    }
  }

  function ensureFreshToken(): Promise<void> {
    if (!token || !tokenNeedsRefresh(token.expiresAt)) return Promise.resolve();
    if (refreshing) return refreshing;
    const old = token;
    const run = (async () => {
      try {
        const next = await refreshAppToken(config, old.token, fetchFn);
        if (next && token?.token === old.token) {
          token = next;
          await storage.save(next);
        }
      } catch {
        // The old token stays; the next caller tries again.
      } finally {
        refreshing = null;
      }
    })();
    refreshing = run;
    return run;
  }

  async function initAuth(): Promise<void> {
    const stored = await storage.load().catch(() => null);
    if (!stored) {
      update({ status: 'signed-out' });
      return;
    }
    token = stored;
    await ensureFreshToken();
    await loadProfile();
  }

  async function startSignIn(scopes: readonly string[] = DEFAULT_SESSION_SCOPES) {
    const pkce = await createPkcePair();
    generation += 1;
    pending = { pkce, createdAt: Date.now(), generation };
    update({ status: 'signing-in', error: null });
    return buildSignInUrl(config, pkce, scopes);
  }

  function cancelSignIn(): void {
    pending = null;
    generation += 1;
    update({ status: statusByToken() });
  }

  async function completeSignIn(code: string, linkState: string): Promise<SignInOutcome> {
    const signIn = pending;
    if (!signIn) throw new Error('No sign-in is in progress.');
    // A link whose state is not this sign-in's comes from someone else (any page or
    // program can open a link): it must not cancel the sign-in the user is waiting for.
    if (!linkState || linkState !== signIn.pkce.state) {
      update({ error: 'Sign-in could not be verified.' });
      throw new Error('state mismatch');
    }
    pending = null;
    if (Date.now() - signIn.createdAt > pendingTtlMs) {
      update({ status: statusByToken(), error: 'Sign-in expired. Please try again.' });
      throw new Error('sign-in expired');
    }
    const before = token;
    try {
      const next = await exchangeSignInCode(config, code, signIn.pkce.verifier, fetchFn);
      if (generation !== signIn.generation) {
        await revokeAppToken(config, next.token, fetchFn);
        return 'superseded';
      }
      token = next;
      await storage.save(next);
      await loadProfile();
      return token?.token === next.token ? 'applied' : 'superseded';
    } catch (error) {
      if (generation === signIn.generation) {
        token = before;
        if (before) {
          update({
            status: 'signed-in',
            error: 'Sign-in failed. You are still signed in as before.',
          });
        } else {
          await clearStorage();
          update({ status: 'signed-out', me: null, error: 'Sign-in failed. Please try again.' });
        }
      }
      throw error;
    }
  }

  async function signOut(): Promise<void> {
    const old = token?.token;
    token = null;
    pending = null;
    generation += 1;
    await clearStorage();
    update({ status: 'signed-out', me: null, error: null });
    if (old) await revokeAppToken(config, old, fetchFn);
  }

  return {
    client,
    config,
    getAuthState: () => state,
    subscribe(listener) {
      const unsubscribe = listeners.subscribe(listener);
      listener(state);
      return unsubscribe;
    },
    initAuth,
    ensureFreshToken,
    startSignIn,
    completeSignIn,
    cancelSignIn,
    signOut,
  };
}
