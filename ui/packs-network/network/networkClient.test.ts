// The client against the loopback stand-in: the addresses it asks, the headers it sends
// and how refusals are read.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { NetworkClient } from './networkClient';
import { VelloranError } from './networkErrors';
import { StandInService } from './testing/standInService';

const service = new StandInService();
let origin = '';
const config = () => ({ appId: 'tamblewick', scheme: 'tamblewick', baseUrl: origin + '/' });

beforeAll(async () => {
  origin = await service.start();
  service.items = [{ id: '1', slug: 'one', title: 'One', deviceName: 'ep-40' }];
});
afterAll(() => service.stop());

const lastRequest = () => service.log[service.log.length - 1];

describe('NetworkClient', () => {
  it('builds browse, search and item addresses in their fixed forms', async () => {
    const client = new NetworkClient(config());
    await client.browse({});
    expect(lastRequest().path).toBe('/api/v1/items');
    expect(Object.keys(lastRequest().query)).toEqual([]);
    await client.browse({ limit: 24, sort: 'popular', device: 'ep-40', type: '' });
    const url = new URL(client.base + '/items?' + new URLSearchParams(lastRequest().query));
    expect(url.search).toBe('?device=ep-40&sort=popular&limit=24');
    expect((await client.search('kick & snare')).results).toEqual([]);
    expect(lastRequest().query).toEqual({ q: 'kick & snare' });
    expect((await client.item('one')).title).toBe('One');
    expect(client.webUrl('a b')).toBe(`${origin}/i/a%20b`);
    expect(client.downloadUrl('x/y')).toBe(`${origin}/api/v1/items/x%2Fy/download`);
  });

  it('refuses a signed-in request without a token before sending anything', async () => {
    const client = new NetworkClient(config());
    const before = service.log.length;
    await expect(client.me()).rejects.toMatchObject({
      name: 'VelloranError',
      status: 401,
      code: 'unauthorized',
      message: 'Sign in required.',
    });
    await expect(
      client.publish({
        bytes: new Uint8Array([1]),
        filename: 'a.wav',
        contentType: 'audio/wav',
        meta: {},
      }),
    ).rejects.toMatchObject({ status: 401 });
    expect(service.log.length).toBe(before);
  });

  it.each([
    [
      { status: 429, headers: { 'retry-after': '30' }, body: '{}' },
      'http_error',
      'http_error (429)',
      30,
    ],
    [
      { status: 429, headers: { 'retry-after': '0' }, body: '{"retryAfter":12}' },
      'http_error',
      'http_error (429)',
      12,
    ],
    [
      { status: 503, headers: { 'retry-after': 'Wed, 21 Oct 2037 07:28:00 GMT' }, body: 'down' },
      'http_error',
      'http_error (503)',
      undefined,
    ],
    [
      { status: 400, body: '{"error":"bad_query","message":"Query too long."}' },
      'bad_query',
      'Query too long.',
      undefined,
    ],
  ])('reads a refusal %#', async (answer, code, message, retryAfter) => {
    service.script('/api/v1/items', answer);
    const failure = await new NetworkClient(config()).browse().catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(VelloranError);
    expect(failure).toMatchObject({ status: answer.status, code, message });
    expect((failure as VelloranError).retryAfter).toBe(retryAfter);
  });

  it('publishes raw bytes with the meta URI-encoded and checks the answer', async () => {
    const token = service.issueToken().token;
    const client = new NetworkClient(config(), undefined, () => token);
    const meta = { title: 'Grüße & "quotes"', tags: ['a,b'] };
    const result = await client.publish({
      bytes: new Uint8Array([82, 73, 70, 70]),
      filename: 'my patch.wav',
      contentType: 'audio/wav',
      meta,
    });
    expect(result).toEqual({ slug: 'published-1', held: false });
    const sent = lastRequest();
    expect(sent.headers['content-type']).toBe('application/octet-stream');
    expect(sent.headers.authorization).toBe(`Bearer ${token}`);
    expect(sent.headers['x-vl-filename']).toBe('my patch.wav');
    expect(JSON.parse(decodeURIComponent(sent.headers['x-vl-meta']))).toEqual(meta);
    expect([...sent.body]).toEqual([82, 73, 70, 70]);

    service.script('/api/v1/items', { body: '{"slug":""}' });
    await expect(
      client.publish({
        bytes: new Uint8Array(1),
        filename: 'a',
        contentType: 'audio/wav',
        meta: {},
      }),
    ).rejects.toMatchObject({
      status: 200,
      code: 'bad_response',
      message: 'Publish succeeded but returned no slug.',
    });

    await client.publishProject({ bytes: new Uint8Array(1), filename: 'p.zip', meta: {} });
    expect(lastRequest().headers['x-vl-content-type']).toBe('application/zip');
    service.script('/api/v1/projects', { body: '{"id":7,"slug":"x"}' });
    await expect(
      client.publishProject({ bytes: new Uint8Array(1), filename: 'p.zip', meta: {} }),
    ).rejects.toThrow('Project publish succeeded but returned no id or slug.');
  });
});
