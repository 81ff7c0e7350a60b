// Every answer of the sharing service is read through its schema: against the loopback
// stand-in, an answer with one damaged field is refused whole, named by entry and field in the
// text the user reads (or the fixed text of a publish without its slug), never read in part.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { getSessionLogEntries } from '../../core';
import { exchangeSignInCode, refreshAppToken } from './appAuth';
import { NetworkClient } from './networkClient';
import { VelloranError, sharingFailureText } from './networkErrors';
import { readStoredToken } from './tokenStorage';
import { StandInService } from './testing/standInService';

const service = new StandInService();
let origin = '';
const config = () => ({ appId: 'tamblewick', scheme: 'tamblewick', baseUrl: origin + '/' });
let client: NetworkClient;

beforeAll(async () => {
  origin = await service.start();
  service.items = [{ id: '1', slug: 'one', title: 'One', deviceName: 'ep-40' }];
  const token = service.issueToken().token;
  client = new NetworkClient(config(), undefined, () => token);
});
afterAll(() => service.stop());

const card = {
  id: '1',
  slug: 'one',
  title: 'One',
  description: '',
  type_name: 'Patch',
  device_name: null,
  attribution_name: 'Someone',
  like_count: 3,
  download_count: 12,
  has_preview: 1,
  cover_key: null,
};
const item = {
  id: '1',
  slug: 'one',
  title: 'One',
  type: { name: 'Patch' },
  sourceDevice: { name: '' },
  attribution: 'Someone',
  compatibility: [
    { device: 'ep-40', deviceName: 'EP-40 Riddim', relation: 'native', lossy: false },
  ],
};
const taxonomy = { types: [{ id: 'kit', name: 'Kit' }], licences: [], genres: [] };
const upload = {
  bytes: new Uint8Array([1]),
  filename: 'a.wav',
  contentType: 'audio/wav',
  meta: {},
};

/** The refusal a call ends in, with the text a user reads for it. */
async function refusalOf(call: () => Promise<unknown>) {
  const failure = await call().then(
    () => null,
    (error: unknown) => error,
  );
  expect(failure).toBeInstanceOf(VelloranError);
  const error = failure as VelloranError;
  return { status: error.status, code: error.code, shown: sharingFailureText(error, '') };
}

describe("the sharing service's answers", () => {
  it.each<[string, string, unknown, () => Promise<unknown>, string]>([
    [
      'a browse result without a slug',
      '/api/v1/items',
      { results: [card, { ...card, slug: null }] },
      () => client.browse(),
      `The sharing service's list of items is damaged: entry results[1], field "slug" holds null where a text belongs. Try again later.`,
    ],
    [
      'a search answer whose results are an object',
      '/api/v1/search',
      { results: { 0: card } },
      () => client.search('kick'),
      `The sharing service's list of items is damaged: field "results" holds an object where a list belongs. Try again later.`,
    ],
    [
      'a browse result counting -1 likes',
      '/api/v1/items',
      { results: [{ ...card, like_count: -1 }] },
      () => client.browse(),
      `The sharing service's list of items is damaged: entry results[0], field "like_count" holds the number -1 where a count of 0 or more belongs. Try again later.`,
    ],
    [
      'an item with a relation no device has',
      '/api/v1/items/one',
      { ...item, compatibility: [{ ...item.compatibility[0], relation: 'maybe' }] },
      () => client.item('one'),
      `The sharing service's item is damaged: entry compatibility[0], field "relation" holds the text "maybe" where one of "native", "verified", "convertible", "reported", "incompatible" belongs. Try again later.`,
    ],
    [
      'an item whose bpm is text',
      '/api/v1/items/one',
      { ...item, bpm: '120' },
      () => client.item('one'),
      `The sharing service's item is damaged: field "bpm" holds the text "120" where a number belongs. Try again later.`,
    ],
    [
      'a taxonomy entry with a numbered id',
      '/api/v1/taxonomy',
      { ...taxonomy, types: [{ id: 3, name: 'Kit' }] },
      () => client.taxonomy(),
      `The sharing service's list of types, licences and genres is damaged: entry types[0], field "id" holds the number 3 where a text belongs. Try again later.`,
    ],
    [
      'a profile without a handle',
      '/api/v1/me',
      { name: 'someone' },
      () => client.me(),
      `The sharing service's profile is damaged: field "handle" holds nothing where a text belongs. Try again later.`,
    ],
    [
      'a publish answer held as text',
      '/api/v1/items',
      { slug: 'a', held: 'yes' },
      () => client.publish(upload),
      `The sharing service's publish answer is damaged: field "held" holds the text "yes" where true or false belongs. Try again later.`,
    ],
    [
      'a publish answer with a numbered slug',
      '/api/v1/items',
      { slug: 7, held: false },
      () => client.publish(upload),
      'Publish succeeded but returned no slug.',
    ],
    [
      'a publish answer that is a list',
      '/api/v1/items',
      [{ slug: 'a' }],
      () => client.publish(upload),
      'Publish succeeded but returned no slug.',
    ],
    [
      'a project publish answer without an id',
      '/api/v1/projects',
      { slug: 'x' },
      () => client.publishProject({ ...upload, filename: 'p.zip' }),
      'Project publish succeeded but returned no id or slug.',
    ],
  ])('refuses %s, naming it', async (_, path, body, call, shown) => {
    service.script(path, { body: JSON.stringify(body) });
    expect(await refusalOf(call)).toEqual({ status: 200, code: 'bad_response', shown });
  });

  it('reads answers that fit, fields the service adds passing unread', async () => {
    service.script('/api/v1/items', { body: JSON.stringify({ results: [{ ...card, extra: 1 }] }) });
    expect((await client.browse()).results).toEqual([card]);
    service.script('/api/v1/me', { body: JSON.stringify({ handle: 'me', avatar: 'x' }) });
    expect((await client.me()).handle).toBe('me');
    service.script('/api/v1/items', { body: JSON.stringify({ slug: 'a' }) });
    expect(await client.publish(upload)).toEqual({ slug: 'a', held: false });
  });

  it('reads a refusal whose body does not fit by its status, and says so in the log', async () => {
    service.script('/api/v1/items', {
      status: 503,
      body: JSON.stringify({ error: 5, message: 'down' }),
    });
    expect(await refusalOf(() => client.browse())).toEqual({
      status: 503,
      code: 'http_error',
      shown: 'The sharing service had a problem (error 503). Try again in a few minutes.',
    });
    expect(getSessionLogEntries().map((e) => e.message)).toContainEqual(
      expect.stringContaining(
        `the sharing service's refusal is damaged: field "error" holds the number 5`,
      ),
    );
  });
});

describe('tokens', () => {
  it.each([
    [{ token: 'abc', expiresAt: 20260101 }, 'field "expiresAt" holds the number 20260101'],
    [{ token: null, expiresAt: '2027-01-01T00:00:00Z' }, 'field "token" holds null'],
  ])('a token answer %j is refused, named in the log', async (body, named) => {
    service.script('/api/v1/auth/app/token', { body: JSON.stringify(body) });
    await expect(exchangeSignInCode(config(), 'code', 'verifier')).rejects.toThrow(
      'Token exchange returned an unexpected body.',
    );
    expect(getSessionLogEntries().at(-1)?.message).toContain(named);
    service.script('/api/v1/auth/app/refresh', { body: JSON.stringify(body) });
    expect(await refreshAppToken(config(), 'old')).toBeNull();
    expect(getSessionLogEntries().at(-1)?.message).toContain(named);
  });

  it('a stored token that does not fit counts as none, and is named', () => {
    expect(readStoredToken(JSON.stringify({ token: 'abc' }))).toBeNull();
    expect(getSessionLogEntries().at(-1)?.message).toBe(
      `[velloran] the stored sign-in token is damaged: field "expiresAt" holds nothing where a text belongs. Sign in again.`,
    );
    expect(readStoredToken({ token: 'abc', expiresAt: 'soon' })).toEqual({
      token: 'abc',
      expiresAt: 'soon',
    });
  });
});
