// The update check waits for its answer only so long, and the installer is read only up to the
// size the service announced for it: a loopback update service that never answers, stops
// half-way, sends without end or announces more than it said; the installer goes through the
// host's HTTP service over real sockets, as in the program. The check's page fetch is one over
// Node's HTTP client, which closes the connection of a request it stops, as a browser does.
import { createHash } from 'node:crypto';
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { setFallbackHost } from '../../host/bridge';
import { loopbackFetch } from '../../host/testing/loopbackFetch';
import { createFakeHost } from '../../host/fakeHost';
import { type LoopbackHttp, serveHttpOverLoopback } from '../../host/testing/loopbackHttp';
import { ENDPOINT_OVERRIDE_PREFIX } from '../../core/outside/serviceEndpoints';
import { updateCheckFailureText } from '../settings/manualUpdateCheck';
import { desktopUpdateHost } from './updateHost';
import {
  MAX_INSTALLER_BYTES,
  UPDATE_ANSWER_SECONDS,
  UPDATE_CACHE_KEY,
  UpdateCheckTimeoutError,
  checkForUpdates,
  downloadUpdate,
  setUpdateHostForTests,
} from './updateService';

const installer = new TextEncoder().encode('the installer, all of it');
const digest = createHash('sha256').update(installer).digest('hex');
const PIECE = Buffer.alloc(64 * 1024, 7);

// What the check gets: held whole, held after its headers, or answered.
let check: 'hold' | 'hold-body' | 'answer' = 'answer';
const arrivals: { path: string; closed: Promise<void> }[] = [];
let onArrival: () => void = () => undefined;
let endlessSent = 0;

const server = createServer((req: IncomingMessage, res: ServerResponse) => {
  const path = (req.url ?? '').split('?')[0];
  arrivals.push({ path, closed: new Promise((resolve) => res.on('close', () => resolve())) });
  onArrival();
  if (path === '/api/updates/tamblewick') {
    if (check === 'hold') return;
    res.writeHead(200, { 'content-type': 'application/json' });
    if (check === 'hold-body') return void res.write('{"updateAvailable": true, ');
    return void res.end(
      JSON.stringify({ updateAvailable: true, latestVersion: '1.7.0', currentVersion: '1.6.0' }),
    );
  }
  if (path === '/files/endless.exe') {
    // A body without a length that never ends: it stops only when the client hangs up.
    res.writeHead(200, { 'content-type': 'application/octet-stream' });
    const pump = () => {
      while (!res.destroyed && res.write(PIECE)) endlessSent += PIECE.length;
      if (!res.destroyed) res.once('drain', pump);
    };
    return pump();
  }
  if (path === '/files/lying.exe') {
    const body = Buffer.alloc(2000, 1);
    return void res.writeHead(200, { 'content-length': String(body.length) }).end(body);
  }
  if (path === '/files/exact.exe') return void res.writeHead(200).end(Buffer.from(installer));
  res.writeHead(404).end();
});

let origin = '';
beforeAll(async () => {
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});
afterAll(() => {
  server.closeAllConnections();
  return new Promise<void>((r) => server.close(() => r()));
});

let http: LoopbackHttp;
// Settles when the page's fetch has the headers of an answer.
let answered: Promise<void>;
let headersCame: () => void = () => undefined;
const written: [string, Uint8Array][] = [];
beforeEach(() => {
  localStorage.clear();
  localStorage.setItem(ENDPOINT_OVERRIDE_PREFIX + 'downloadOrigin', origin);
  arrivals.length = 0;
  written.length = 0;
  check = 'answer';
  answered = new Promise((resolve) => (headersCame = resolve));
  vi.stubGlobal('fetch', (url: string, init?: RequestInit) =>
    loopbackFetch(url, init).then((response) => {
      headersCame();
      return response;
    }),
  );
  const host = createFakeHost();
  http = serveHttpOverLoopback(host);
  setFallbackHost(host);
  setUpdateHostForTests({
    ...desktopUpdateHost,
    appVersion: async () => '1.6.0',
    platform: async () => 'windows',
    arch: async () => 'x86_64',
    downloadDir: async () => '/home/u/Downloads',
    writeFile: async (path, bytes) => void written.push([path, bytes]),
  });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  setFallbackHost(null);
});

/** The first request to `path`, once the server has it. */
function arrival(path: string) {
  return new Promise<(typeof arrivals)[number]>((resolve) => {
    const look = () => {
      const found = arrivals.find((a) => a.path === path);
      if (found) resolve(found);
    };
    onArrival = look;
    look();
  });
}

/** Whether `promise` has settled, once every job queued so far has run. */
async function settled(promise: Promise<unknown>) {
  let done = false;
  promise.then(
    () => (done = true),
    () => (done = true),
  );
  for (let turn = 0; turn < 10; turn++) await Promise.resolve();
  return done;
}

describe('the update check', () => {
  it.each(['hold', 'hold-body'] as const)(
    `gives up after ${UPDATE_ANSWER_SECONDS} seconds on an answer that comes no further (%s)`,
    async (how) => {
      vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
      check = how;
      const asking = checkForUpdates(true);
      asking.catch(() => undefined);
      const request = await arrival('/api/updates/tamblewick');
      if (how === 'hold-body') await answered;
      vi.advanceTimersByTime(UPDATE_ANSWER_SECONDS * 1000 - 1);
      expect(await settled(asking)).toBe(false);
      vi.advanceTimersByTime(1);
      const error = await asking.catch((e: unknown) => e);
      expect(error).toBeInstanceOf(UpdateCheckTimeoutError);
      // The request is stopped, nothing is kept, and the manual check says why.
      await request.closed;
      expect(localStorage.getItem(UPDATE_CACHE_KEY)).toBeNull();
      expect(updateCheckFailureText(error)).toBe(
        `Could not check for updates. The update service did not answer within ${UPDATE_ANSWER_SECONDS} seconds. Please try again later.`,
      );
    },
  );
});

describe('the installer download', () => {
  const larger = 'The download is larger than the 1000 B the update service announced';

  it('stops a body that runs past its announced size and saves nothing', async () => {
    endlessSent = 0;
    const result = await downloadUpdate(
      { url: `${origin}/files/endless.exe`, size: 1000, sha256: digest },
      '1.7.0',
    );
    expect(result).toEqual({
      success: false,
      verified: false,
      error: `${larger}, so it was stopped and nothing was saved.`,
    });
    await arrivals[0].closed;
    // What the server got out before it saw the hang-up: a piece and what sat in buffers.
    expect(endlessSent).toBeLessThan(16 * 1024 * 1024);
    expect(written).toEqual([]);
  });

  it('refuses an answer that announces more than that before reading its body', async () => {
    const result = await downloadUpdate(
      { url: `${origin}/files/lying.exe`, size: 1000, sha256: digest },
      '1.7.0',
    );
    expect(result.error).toBe(`${larger}, so it was stopped and nothing was saved.`);
    expect(http.calls.map((c) => c.command)).toEqual(['fetch', 'fetch_send', 'fetch_cancel_body']);
    expect(written).toEqual([]);
  });

  it('does not ask for an installer announced larger than an installer may be', async () => {
    const result = await downloadUpdate(
      { url: `${origin}/files/exact.exe`, size: 5 * MAX_INSTALLER_BYTES, sha256: digest },
      '1.7.0',
    );
    expect(result.error).toBe(
      'The update service announced 5 GB for this installer, more than the 1 GB an installer may be, so nothing was downloaded.',
    );
    expect(http.calls).toEqual([]);
  });

  it('saves an installer of its announced size whose digest matches', async () => {
    const result = await downloadUpdate(
      { url: `${origin}/files/exact.exe`, size: installer.length, sha256: digest },
      '1.7.0',
    );
    expect(result).toEqual({
      success: true,
      filePath: '/home/u/Downloads/Tamblewick-1.7.0.exe',
      verified: true,
    });
    expect(written).toEqual([['/home/u/Downloads/Tamblewick-1.7.0.exe', installer]]);
  });
});
