// The page's HTTP wrapper stops a request in the host when its signal aborts: before the
// headers came, while the body arrives, and not at all once the request has ended. The host
// here reads a loopback server over real sockets, so a stop is seen as a closed connection.
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { setFallbackHost } from './bridge';
import { createFakeHost } from './fakeHost';
import { hostFetch } from './http';
import { type LoopbackHttp, serveHttpOverLoopback } from './testing/loopbackHttp';

// "/held" never answers, "/trickle" sends its headers and one piece and then nothing,
// "/hello" answers at once. Each request's closing is told to the test.
const arrived: string[] = [];
let closes: { path: string; closed: Promise<void> }[] = [];
let onArrival: () => void = () => undefined;
const server = createServer((req: IncomingMessage, res: ServerResponse) => {
  const path = req.url ?? '';
  arrived.push(path);
  closes.push({ path, closed: new Promise((resolve) => res.on('close', () => resolve())) });
  onArrival();
  if (path === '/hello') return void res.writeHead(200, { 'content-length': '5' }).end('hello');
  if (path === '/trickle') {
    res.writeHead(200, { 'content-type': 'application/octet-stream' });
    res.write('first');
  }
});
let origin = '';
let http: LoopbackHttp;

beforeAll(async () => {
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});
afterAll(() => {
  server.closeAllConnections();
  return new Promise<void>((r) => server.close(() => r()));
});
beforeEach(() => {
  const host = createFakeHost();
  http = serveHttpOverLoopback(host);
  setFallbackHost(host);
  arrived.length = 0;
  closes = [];
});

/** The first request, once the server has it. */
function requestArrives() {
  return new Promise<(typeof closes)[number]>((resolve) => {
    if (closes.length > 0) return resolve(closes[0]);
    onArrival = () => resolve(closes[0]);
  });
}

const commands = () => http.calls.map((c) => c.command);

describe('a request the page stops', () => {
  it('is cancelled in the host before its headers came, and its connection closes', async () => {
    const stop = new AbortController();
    const reason = new Error('stopped by the test');
    const fetching = hostFetch({ url: `${origin}/held`, signal: stop.signal });
    const held = await requestArrives();
    stop.abort(reason);
    await expect(fetching).rejects.toBe(reason);
    await held.closed;
    expect(commands()).toEqual(['fetch', 'fetch_send', 'fetch_cancel']);
  });

  it('is cancelled while its body arrives, and a read waiting for it fails', async () => {
    const stop = new AbortController();
    const response = await hostFetch({ url: `${origin}/trickle`, signal: stop.signal });
    const trickle = closes[0];
    expect(new TextDecoder().decode((await response.readPiece())!)).toBe('first');
    const waiting = response.readPiece();
    stop.abort();
    await expect(waiting).rejects.toMatchObject({ name: 'AbortError' });
    await expect(response.readPiece()).rejects.toMatchObject({ name: 'AbortError' });
    await trickle.closed;
    expect(commands().at(-1)).toBe('fetch_cancel_body');
  });

  it('is never sent when its signal aborted before the call', async () => {
    const stop = new AbortController();
    stop.abort();
    await expect(hostFetch({ url: `${origin}/hello`, signal: stop.signal })).rejects.toMatchObject({
      name: 'AbortError',
    });
    expect(commands()).toEqual([]);
    // The server is asked for the next request only, so nothing was sent before it.
    expect(await (await hostFetch({ url: `${origin}/hello` })).bytes()).toEqual(
      new TextEncoder().encode('hello'),
    );
    expect(arrived).toEqual(['/hello']);
  });

  it('that has ended is not cancelled again by a later abort', async () => {
    const stop = new AbortController();
    const response = await hostFetch({ url: `${origin}/hello`, signal: stop.signal });
    expect(new TextDecoder().decode(await response.bytes())).toBe('hello');
    stop.abort();
    expect(await response.cancel()).toBeNull();
    expect(commands()).toEqual(['fetch', 'fetch_send', 'fetch_read_body', 'fetch_read_body']);
  });
});
