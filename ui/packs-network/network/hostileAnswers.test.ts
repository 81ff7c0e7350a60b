// The client against a hostile stand-in of the sharing service: answers longer than asked
// for, lists without end, bodies that are not JSON or too large, numbers and texts past what
// a page can show, answers that never come, covers from elsewhere and a sign-in the service
// no longer takes. Each is read within its bounds and told in the page's own words.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { setFallbackHost } from '../../host/bridge';
import { createFakeHost } from '../../host/fakeHost';
import { serveHttpOverLoopback } from '../../host/testing/loopbackHttp';
import { SERVICE_TEXT_LIMIT } from '../../core/outside/outsideText';
import { SharingCancelledError, SharingTimeoutError, ANSWER_SECONDS } from './answerDeadline';
import { NetworkClient, OVERSIZED_ANSWER, UNREADABLE_ANSWER } from './networkClient';
import { sharingFailureText, VelloranError } from './networkErrors';
import { MAX_COMPATIBILITY_ENTRIES, MAX_LIST_ENTRIES } from './networkRecords';
import { hostNetworkFetch } from './networkFetch';
import { createNetworkSession } from './networkSession';
import { browseErrorText, listCutText } from './pages/sharingModel';
import { loopbackFetch } from '../../host/testing/loopbackFetch';
import { StandInService } from './testing/standInService';
import { createMemoryTokenStorage } from './tokenStorage';

const service = new StandInService();
let origin = '';
const config = () => ({ appId: 'tamblewick', scheme: 'tamblewick', baseUrl: origin });
const client = () => new NetworkClient(config(), loopbackFetch);

beforeAll(async () => {
  origin = await service.start();
  service.items = [{ id: 'a', slug: 'a', title: 'A', deviceName: 'ep-40' }];
});
afterAll(() => service.stop());
beforeEach(() => {
  service.ignoreLimit = true;
  service.browseResultCount = null;
});
afterEach(() => vi.useRealTimers());

const failureOf = (run: () => Promise<unknown>) =>
  run().then(
    () => {
      throw new Error('the request did not fail');
    },
    (error: unknown) => error,
  );

describe('lists longer than asked for', () => {
  it.each([
    ['browse, limit 24, 500 sent', 500, (c: NetworkClient) => c.browse({ limit: 24 }), 24, 24],
    [
      'browse, limit 240, 3000 sent',
      3000,
      (c: NetworkClient) => c.browse({ limit: 240 }),
      240,
      240,
    ],
    [
      'browse, limit 10000 asked',
      300,
      (c: NetworkClient) => c.browse({ limit: 10000 }),
      240,
      10000,
    ],
    ['search, 3000 sent', 3000, (c: NetworkClient) => c.search('Generated'), 240, null],
  ])('%s', async (_name, count, ask, kept, asked) => {
    service.browseResultCount = count;
    if (asked === null)
      service.items = Array.from({ length: count }, (_, n) => ({
        id: `s${n}`,
        slug: `s${n}`,
        title: `Generated ${n}`,
      }));
    try {
      const list = await ask(client());
      expect(list.results).toHaveLength(kept);
      expect(list.sent).toBe(count);
      expect(list.results[0].id).toMatch(/^(gen-0|s0)$/);
      expect(
        listCutText(
          list.sent,
          list.results.length,
          asked === null ? null : Math.min(asked, MAX_LIST_ENTRIES),
        ),
      ).toBe(
        asked === null
          ? `The sharing service sent ${count} results; only the first ${kept} are shown.`
          : `The sharing service sent ${count} items where ${Math.min(asked, MAX_LIST_ENTRIES)} were asked for; only the first ${kept} are shown.`,
      );
    } finally {
      service.items = [{ id: 'a', slug: 'a', title: 'A', deviceName: 'ep-40' }];
    }
  });

  it('a damaged card past the cut is never read, one inside it refuses the list', async () => {
    const cards = Array.from({ length: 30 }, (_, n) => ({
      id: `c${n}`,
      slug: `c${n}`,
      title: 'T',
      description: '',
      type_name: 'Kit',
      device_name: null,
      attribution_name: 'x',
      like_count: n === 29 ? 'many' : 1,
      download_count: 1,
      has_preview: 0,
      cover_key: null,
    }));
    service.script('/api/v1/items', { body: JSON.stringify({ results: cards }) });
    expect((await client().browse({ limit: 24 })).results).toHaveLength(24);
    service.script('/api/v1/items', { body: JSON.stringify({ results: cards }) });
    const error = await failureOf(() => client().browse({ limit: 30 }));
    expect((error as Error).message).toContain('entry results[29], field "like_count"');
  });

  it('keeps the first devices of an item that lists 50,000', async () => {
    service.items.push({ id: 'wide', slug: 'wide', title: 'Wide', compatibilityCount: 50_000 });
    const item = await client().item('wide');
    expect(item.compatibility).toHaveLength(MAX_COMPATIBILITY_ENTRIES);
    expect(item.compatibilitySent).toBe(50_000);
    expect((await client().item('a')).compatibilitySent).toBe(2);
  });

  it('does not read an answer larger than 8 MiB', async () => {
    service.script('/api/v1/items', {
      chunked: true,
      body: `{"results":[${'"x",'.repeat(2_200_000)}"x"]}`,
    });
    const error = await failureOf(() => client().browse({ limit: 24 }));
    expect(error).toBeInstanceOf(VelloranError);
    expect(sharingFailureText(error, '')).toBe(OVERSIZED_ANSWER);
  });
});

describe('texts the page shows', () => {
  it.each([
    ['a 200 with a broken body', { body: '{"results": [' }, UNREADABLE_ANSWER],
    [
      'a 200 with bytes that are not text',
      { body: new Uint8Array([0xff, 0xfe, 0x00]) },
      UNREADABLE_ANSWER,
    ],
  ])('%s', async (_name, answer, text) => {
    service.script('/api/v1/items', answer);
    const error = await failureOf(() => client().browse({ limit: 24 }));
    const shown = browseErrorText(error, 'stand-in');
    expect(shown).toBe(text);
    expect(shown).not.toContain('error 200');
  });

  it('names a count of 1e308 in its own words', async () => {
    service.script('/api/v1/items', {
      body: `{"results":[{"id":"1","slug":"s","title":"T","description":"","type_name":"K","device_name":null,"attribution_name":"x","like_count":1e308,"download_count":0,"has_preview":0,"cover_key":null}]}`,
    });
    const shown = browseErrorText(await failureOf(() => client().browse()), 'stand-in');
    expect(shown).toContain(
      'field "like_count" holds the number 1e+308 where a count of 0 or more belongs',
    );
    expect(shown).not.toMatch(/Too big|expected int|9007199254740991/);
  });

  it('cuts a 5,000-character refusal message and ignores a retry time of 1e308', async () => {
    service.script('/api/v1/items', {
      status: 429,
      headers: { 'retry-after': '1e308', 'content-type': 'application/json' },
      body: JSON.stringify({ error: 'slow_down', message: 'Wait. '.repeat(840) }),
    });
    const error = (await failureOf(() => client().browse())) as VelloranError;
    expect(error.retryAfter).toBeUndefined();
    expect(browseErrorText(error, 'stand-in')).toBe('Too many requests.');
    expect(Array.from(error.message).length).toBeLessThanOrEqual(SERVICE_TEXT_LIMIT);
    service.script('/api/v1/items', {
      status: 503,
      body: JSON.stringify({ message: 'x'.repeat(5000) }),
    });
    const shown = sharingFailureText(await failureOf(() => client().browse()), '');
    expect(shown.length).toBeLessThanOrEqual(SERVICE_TEXT_LIMIT);
    expect(shown.endsWith('…')).toBe(true);
  });
});

describe('answers that do not come', () => {
  it(`gives up after ${ANSWER_SECONDS} seconds without an answer`, async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    service.script('/api/v1/items', { holdAll: true });
    const asked = service.requests('/api/v1/items').length;
    const browse = failureOf(() => client().browse({ limit: 24 }));
    await service.whenRequested('/api/v1/items', asked + 1);
    vi.advanceTimersByTime(ANSWER_SECONDS * 1000 - 1);
    vi.advanceTimersByTime(1);
    const error = await browse;
    expect(error).toBeInstanceOf(SharingTimeoutError);
    expect(browseErrorText(error, 'stand-in')).toBe(
      `The sharing service did not answer within ${ANSWER_SECONDS} seconds. Try again.`,
    );
  });

  it('a body that stops coming ends the same way', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    service.script('/api/v1/items/a', {
      holdBody: true,
      headers: { 'content-type': 'application/json' },
    });
    const asked = service.requests('/api/v1/items/a').length;
    const item = failureOf(() => client().item('a'));
    await service.whenRequested('/api/v1/items/a', asked + 1);
    vi.advanceTimersByTime(ANSWER_SECONDS * 1000);
    expect(await item).toBeInstanceOf(SharingTimeoutError);
  });

  it('Cancel ends the wait at once and closes the request', async () => {
    service.script('/api/v1/items', { holdAll: true });
    const asked = service.requests('/api/v1/items').length;
    const closed = service.closedHeld;
    const stop = new AbortController();
    const browse = failureOf(() => client().browse({ limit: 24 }, stop.signal));
    await service.whenRequested('/api/v1/items', asked + 1);
    stop.abort();
    const error = await browse;
    expect(error).toBeInstanceOf(SharingCancelledError);
    expect(browseErrorText(error, 'stand-in')).toBe('Stopped before the sharing service answered.');
    await service.whenHeldClosed(closed + 1);
  });
});

describe("answers that do not come, through the host's HTTP client", () => {
  // Inside the program the client's requests go through the host: a wait that ends must
  // end the host's request too, not only the page's wait for it.
  beforeEach(() => {
    const host = createFakeHost();
    serveHttpOverLoopback(host);
    setFallbackHost(host);
  });
  afterEach(() => setFallbackHost(null));
  const hostClient = () => new NetworkClient(config(), hostNetworkFetch);

  it.each([
    { how: 'its time runs out', ended: SharingTimeoutError },
    { how: 'the user cancels', ended: SharingCancelledError },
  ])('closes the held request when $how', async ({ ended }) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    service.script('/api/v1/search', { holdAll: true });
    const asked = service.requests('/api/v1/search').length;
    const closed = service.closedHeldPaths.filter((p) => p === '/api/v1/search').length;
    const stop = new AbortController();
    const search = failureOf(() => hostClient().search('keys', stop.signal));
    await service.whenRequested('/api/v1/search', asked + 1);
    if (ended === SharingTimeoutError) vi.advanceTimersByTime(ANSWER_SECONDS * 1000);
    else stop.abort();
    expect(await search).toBeInstanceOf(ended);
    await service.whenHeldClosed(closed + 1, '/api/v1/search');
  });
});

describe('covers', () => {
  it.each([
    ['/api/v1/items/a/cover', true],
    ['ORIGIN/api/v1/items/a/cover', true],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['data:image/svg+xml,<svg/>', false],
    ['http://127.0.0.2:9/cover.png', false],
    ['//evil.example/cover.png', false],
  ])('%s is shown: %s', (address, shown) => {
    const c = client();
    const url = c.imageUrl(address.replace('ORIGIN', origin));
    if (shown) expect(url?.startsWith(`${origin}/`)).toBe(true);
    else expect(url).toBeNull();
  });
});

describe('a stored sign-in the service no longer takes', () => {
  it('signs out and says why', async () => {
    const issued = service.issueToken();
    service.log = [];
    // Revoked at the service since it was stored.
    await fetch(`${origin}/api/v1/auth/app/revoke`, {
      method: 'POST',
      headers: { authorization: `Bearer ${issued.token}` },
    });
    const storage = createMemoryTokenStorage();
    await storage.save(issued);
    const session = createNetworkSession(config(), storage);
    await session.initAuth();
    const state = session.getAuthState();
    expect(state.status).toBe('signed-out');
    expect(state.error).toBe(
      `${new URL(origin).host} no longer accepts your sign-in, so you were signed out. Sign in again to publish.`,
    );
    expect(await storage.load()).toBeNull();
  });
});
