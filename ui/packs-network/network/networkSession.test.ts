// The session against the loopback stand-in, whose token endpoint checks the proof key
// for real: sign-in, its single use and lifetime, superseded sign-ins, refresh and sign-out.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FetchFn } from './networkConfig';
import { type AuthState, createNetworkSession } from './networkSession';
import { createMemoryTokenStorage } from './tokenStorage';
import type { AppToken } from './networkTypes';
import { StandInService } from './testing/standInService';

const DAY = 86_400_000;
const service = new StandInService();
let origin = '';
beforeAll(async () => {
  origin = await service.start();
});
afterAll(() => service.stop());
beforeEach(() => {
  service.log = [];
  service.now = Date.now();
});
afterEach(() => vi.useRealTimers());

// A fetch that can hold back the answers to one path until released; `held` settles once a
// request of that path waits at the gate.
function gatedFetch() {
  const held: (() => void)[] = [];
  let gatePath: string | null = null;
  let arrived: () => void = () => undefined;
  let arrival = new Promise<void>((resolve) => (arrived = resolve));
  const fetchFn: FetchFn = async (url, init) => {
    if (gatePath && new URL(url).pathname === gatePath) {
      await new Promise<void>((resolve) => {
        held.push(resolve);
        arrived();
      });
    }
    return fetch(url, init);
  };
  return {
    fetchFn,
    hold: (path: string) => {
      gatePath = path;
      arrival = new Promise<void>((resolve) => (arrived = resolve));
    },
    held: () => arrival,
    release: () => {
      gatePath = null;
      held.splice(0).forEach((go) => go());
    },
    waiting: () => held.length,
  };
}

function makeSession(fetchFn?: FetchFn, stored: AppToken | null = null) {
  const storage = createMemoryTokenStorage();
  if (stored) void storage.save(stored);
  const session = createNetworkSession(
    { appId: 'tamblewick', scheme: 'tamblewick', baseUrl: origin },
    storage,
    fetchFn,
  );
  const states: AuthState[] = [];
  session.subscribe((s) => states.push(s));
  return { session, storage, states };
}

// Walks the browser side of the sign-in: the stand-in's "/app-auth" redirects back with a code.
async function approveInBrowser(signInUrl: string) {
  const answer = await fetch(signInUrl, { redirect: 'manual' });
  const back = answer.headers.get('location') ?? '';
  expect(back).toMatch(/^tamblewick:\/\/auth\?code=/);
  const query = new URLSearchParams(back.split('?')[1]);
  return { code: query.get('code')!, state: query.get('state')! };
}

describe('network session sign-in', () => {
  it('signs in through the proof key, once per code', async () => {
    const { session, storage } = makeSession();
    const url = await session.startSignIn();
    expect(new URL(url).searchParams.get('scope')).toBe('read account publish');
    expect(url).toContain('scope=read+account+publish&redirect=tamblewick%3A%2F%2Fauth');
    expect(session.getAuthState().status).toBe('signing-in');
    const { code, state } = await approveInBrowser(url);
    expect(await session.completeSignIn(code, state)).toBe('applied');
    expect(session.getAuthState()).toEqual({
      status: 'signed-in',
      me: { handle: 'standin_user' },
      error: null,
    });
    expect(service.isLive((await storage.load())!.token)).toBe(true);

    // The same code again: nothing is pending any more, and the state is left alone.
    const before = session.getAuthState();
    await expect(session.completeSignIn(code, state)).rejects.toThrow('No sign-in is in progress.');
    expect(session.getAuthState()).toBe(before);
    expect(service.requests('/api/v1/auth/app/token')).toHaveLength(1);
  });

  it('refuses a wrong state without cancelling the sign-in, and a sign-in older than ten minutes', async () => {
    const { session } = makeSession();
    const first = await approveInBrowser(await session.startSignIn());
    // A link with another state (any page or program may open one) is refused, but the
    // sign-in in progress stays pending: the genuine return still completes it.
    await expect(session.completeSignIn(first.code, 'other')).rejects.toThrow('state mismatch');
    expect(session.getAuthState()).toMatchObject({
      status: 'signing-in',
      error: 'Sign-in could not be verified.',
    });
    expect(service.requests('/api/v1/auth/app/token')).toHaveLength(0);
    expect(await session.completeSignIn(first.code, first.state)).toBe('applied');
    expect(session.getAuthState()).toMatchObject({ status: 'signed-in', error: null });
    await session.signOut();

    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-12-17T10:00:00Z'));
    const url = await session.startSignIn();
    const late = await approveInBrowser(url);
    vi.setSystemTime(new Date(Date.parse('2026-12-17T10:10:00Z') + 1));
    await expect(session.completeSignIn(late.code, late.state)).rejects.toThrow('sign-in expired');
    expect(session.getAuthState()).toMatchObject({
      status: 'signed-out',
      error: 'Sign-in expired. Please try again.',
    });
    expect(service.requests('/api/v1/auth/app/token')).toHaveLength(1);
  });

  it("a code redeemed with another sign-in's verifier fails and keeps the earlier sign-in", async () => {
    const { session } = makeSession(undefined, service.issueToken());
    await session.initAuth();
    const first = await approveInBrowser(await session.startSignIn());
    const second = await approveInBrowser(await session.startSignIn());
    await expect(session.completeSignIn(first.code, second.state)).rejects.toThrow(
      'Token exchange failed (400).',
    );
    expect(session.getAuthState()).toMatchObject({
      status: 'signed-in',
      error: 'Sign-in failed. You are still signed in as before.',
    });
  });

  it('a second start while the first exchange runs supersedes it and revokes its token', async () => {
    const gate = gatedFetch();
    const { session } = makeSession(gate.fetchFn);
    const first = await approveInBrowser(await session.startSignIn());
    gate.hold('/api/v1/auth/app/token');
    const outcome = session.completeSignIn(first.code, first.state);
    await gate.held();
    expect(gate.waiting()).toBe(1);
    await session.startSignIn();
    gate.release();
    expect(await outcome).toBe('superseded');
    expect(session.getAuthState().status).toBe('signing-in');
    const revoked = service.requests('/api/v1/auth/app/revoke');
    expect(revoked).toHaveLength(1);
    const firstToken = revoked[0].headers.authorization.replace('Bearer ', '');
    expect(service.isLive(firstToken)).toBe(false);
  });

  it('signing out during the profile read stays signed out', async () => {
    const gate = gatedFetch();
    const { session, storage } = makeSession(gate.fetchFn, service.issueToken());
    gate.hold('/api/v1/me');
    const init = session.initAuth();
    await gate.held();
    expect(gate.waiting()).toBe(1);
    await session.signOut();
    gate.release();
    await init;
    expect(session.getAuthState()).toEqual({ status: 'signed-out', me: null, error: null });
    expect(await storage.load()).toBeNull();
    expect(service.requests('/api/v1/auth/app/revoke')).toHaveLength(1);
  });

  it('a refused profile forgets the stored token; other failures keep it', async () => {
    const refused = makeSession(undefined, {
      token: 'not-issued',
      expiresAt: new Date(Date.now() + 60 * DAY).toISOString(),
    });
    await refused.session.initAuth();
    expect(refused.session.getAuthState()).toMatchObject({ status: 'signed-out', me: null });
    expect(await refused.storage.load()).toBeNull();

    service.script('/api/v1/me', { status: 500, body: 'oops' });
    const kept = makeSession(undefined, service.issueToken());
    await kept.session.initAuth();
    expect(kept.session.getAuthState()).toMatchObject({
      status: 'signed-in',
      error: 'Could not load your profile. You are still signed in.',
    });
  });
});

describe('network session refresh', () => {
  it.each([
    [29 * DAY, 1],
    [31 * DAY, 0],
  ])('initAuth with a token %i ms from expiry refreshes %i time(s)', async (left, refreshes) => {
    const { session, storage } = makeSession(undefined, service.issueToken(left));
    await session.initAuth();
    expect(service.requests('/api/v1/auth/app/refresh')).toHaveLength(refreshes);
    expect(session.getAuthState().status).toBe('signed-in');
    expect(service.isLive((await storage.load())!.token)).toBe(true);
  });

  it('refreshes an unreadable expiry', async () => {
    const { session, storage } = makeSession(undefined, {
      token: service.issueToken().token,
      expiresAt: 'soon',
    });
    await session.initAuth();
    expect(service.requests('/api/v1/auth/app/refresh')).toHaveLength(1);
    expect(Date.parse((await storage.load())!.expiresAt)).toBeGreaterThan(Date.now());
  });

  it('two callers at once share one refresh', async () => {
    const gate = gatedFetch();
    const { session } = makeSession(gate.fetchFn, service.issueToken(DAY));
    gate.hold('/api/v1/auth/app/refresh');
    const init = session.initAuth();
    await gate.held();
    expect(gate.waiting()).toBe(1);
    const callers = [session.ensureFreshToken(), session.ensureFreshToken()];
    gate.release();
    await Promise.all([...callers, init]);
    expect(service.requests('/api/v1/auth/app/refresh')).toHaveLength(1);
  });

  it('a refused refresh keeps the old token', async () => {
    service.script('/api/v1/auth/app/refresh', { status: 500, body: '' });
    const token = service.issueToken(DAY);
    const { session, storage } = makeSession(undefined, token);
    await session.initAuth();
    expect((await storage.load())!.token).toBe(token.token);
    expect(session.getAuthState().status).toBe('signed-in');
  });
});
