// The deep-link intake inside the desktop program: start links, later link events and
// second launches all go through one handler that acts on each link once.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { type IntakeHost, isLinkHandled, registerDeepLinkIntake } from './deepLinkIntake';
import { createNetworkSession } from './networkSession';
import { createMemoryTokenStorage } from './tokenStorage';
import { StandInService } from './testing/standInService';

const service = new StandInService();
let origin = '';
beforeAll(async () => {
  origin = await service.start();
});
afterAll(() => service.stop());

function fakeHost(startLinks: string[]) {
  let linkEvents: (links: string[]) => void = () => undefined;
  let launches: (args: string[]) => void = () => undefined;
  const host: IntakeHost = {
    isDesktop: () => true,
    currentLinks: async () => startLinks,
    onLinks: (h) => (linkEvents = h),
    onNewInstance: (h) => (launches = h),
  };
  return { host, sendLinks: (l: string[]) => linkEvents(l), launch: (a: string[]) => launches(a) };
}

const settle = () => new Promise((r) => setTimeout(r, 20));

describe('deep-link intake', () => {
  it('hands item links on once, retries refused ones and completes sign-ins', async () => {
    const session = createNetworkSession(
      { appId: 'tamblewick', scheme: 'tamblewick', baseUrl: origin },
      createMemoryTokenStorage(),
    );
    const seen: unknown[] = [];
    const events: [string, unknown][] = [];
    let signedIn: () => void = () => undefined;
    const signInReported = new Promise<void>((resolve) => (signedIn = resolve));
    let refuse = true;
    const h = fakeHost(['tamblewick://item/first', 'tamblewick://bogus/x']);
    registerDeepLinkIntake(
      session,
      {
        onLink: (link) => {
          seen.push(link);
          return refuse && link.kind === 'import' ? false : undefined;
        },
        onEvent: (name, props) => {
          events.push([name, props]);
          if (name === 'velloran_signin_success') signedIn();
        },
      },
      h.host,
    );
    await settle();
    h.sendLinks(['tamblewick://item/first', 'tamblewick://import/7']);
    h.sendLinks(['tamblewick://import/7']);
    refuse = false;
    h.launch(['/usr/bin/tamblewick', '--flag', 'tamblewick://import/7', 'https://x.test/']);
    expect(seen).toEqual([
      { kind: 'item', slug: 'first' },
      { kind: 'import', id: '7' },
      { kind: 'import', id: '7' },
      { kind: 'import', id: '7' },
    ]);
    expect(events.map(([name]) => name)).toEqual([
      'velloran_deeplink_open',
      'velloran_deeplink_open',
    ]);

    const answer = await fetch(await session.startSignIn(), { redirect: 'manual' });
    const link = answer.headers.get('location')!;
    h.sendLinks([link]);
    h.launch(['/usr/bin/tamblewick', link]);
    // The intake reports the sign-in once the session has it.
    await signInReported;
    expect(session.getAuthState().status).toBe('signed-in');
    expect(service.requests('/api/v1/auth/app/token')).toHaveLength(1);
    expect(events.at(-1)?.[0]).toBe('velloran_signin_success');
  });

  it.each([
    [false, false],
    [{ handled: false }, false],
    [undefined, true],
    [{ handled: true }, true],
    [Promise.resolve(false), true],
  ])('isLinkHandled(%j) is %j', (result, handled) => {
    expect(isLinkHandled(result)).toBe(handled);
  });
});
