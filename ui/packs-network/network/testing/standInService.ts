// A stand-in for the sharing service on a loopback address, for tests: the endpoints the
// app uses, a real S256 proof-key check at the token exchange, tokens that expire under a
// settable clock, revocation, a log of every request, and scripted answers (throttling,
// bodies without a length, oversized or held downloads, held publishes, publish answers kept
// back until a test lets them go). It can also answer as a hostile service would: more cards
// than asked for, thousands of devices an item works on, a cover elsewhere, no answer at all,
// a publish filed whose answer never comes back.
import { createHash, randomBytes } from 'node:crypto';
import { type IncomingMessage, type ServerResponse, createServer } from 'node:http';
import type { AddressInfo } from 'node:net';

const DAY_MS = 86_400_000;

export interface StandInItem {
  id: string;
  slug: string;
  title: string;
  description?: string;
  typeName?: string;
  deviceName?: string | null;
  bytes?: Uint8Array;
  contentType?: string;
  lossy?: boolean;
  hasPreview?: boolean;
  /** The item's cover address as the item record gives it. */
  coverUrl?: string;
  /** How many "Works on" entries the item record lists (two by default). */
  compatibilityCount?: number;
}

export interface LoggedRequest {
  method: string;
  path: string;
  query: Record<string, string>;
  headers: Record<string, string>;
  body: Uint8Array;
}

export interface ScriptedAnswer {
  status?: number;
  headers?: Record<string, string>;
  body?: string | Uint8Array;
  // Send the headers, then keep the body back until the server stops.
  holdBody?: boolean;
  // Send nothing at all, not even the headers, until the server stops.
  holdAll?: boolean;
  // Send the body in pieces without a "content-length".
  chunked?: boolean;
}

export interface PublishedRecord {
  filename: string;
  contentType: string;
  rawMeta: string;
  meta: Record<string, unknown>;
  bytes: Uint8Array;
}

interface IssuedToken {
  token: string;
  expiresAt: number;
  revoked: boolean;
}

const base64Url = (bytes: Uint8Array) =>
  Buffer.from(bytes).toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');

export class StandInService {
  private server = createServer((req, res) => void this.route(req, res));
  private held = new Set<ServerResponse>();
  private codes = new Map<string, { challenge: string; used: boolean }>();
  private tokens = new Map<string, IssuedToken>();
  private scripts = new Map<string, ScriptedAnswer[]>();
  items: StandInItem[] = [];
  log: LoggedRequest[] = [];
  // Where "/app-auth" sent each browser back: the app's sign-in link with code and state.
  redirects: string[] = [];
  published: PublishedRecord[] = [];
  publishedProjects: PublishedRecord[] = [];
  browseResultCount: number | null = null;
  // Send every card there is, whatever limit was asked for.
  ignoreLimit = false;
  // File the next publishes, then drop the connection instead of answering.
  dropPublishAnswers = false;
  // While set, a publish (patch or project) is filed at once and answered when it settles.
  private publishGate: Promise<void> | null = null;
  // Held answers whose connection the client closed, and the path of each.
  closedHeld = 0;
  closedHeldPaths: string[] = [];
  handle = 'standin_user';
  holdPublishes = false;
  tokenLifetimeMs = 90 * DAY_MS;
  now = Date.now();
  origin = '';

  async start(port = 0): Promise<string> {
    await new Promise<void>((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(port, '127.0.0.1', () => resolve());
    });
    this.origin = `http://127.0.0.1:${(this.server.address() as AddressInfo).port}`;
    return this.origin;
  }

  async stop(): Promise<void> {
    const held = [...this.held];
    this.held.clear();
    for (const res of held) res.destroy();
    this.server.closeAllConnections();
    await new Promise<void>((resolve) => this.server.close(() => resolve()));
  }

  // The next request to `path` (without query) gets this answer instead of the usual one.
  script(path: string, answer: ScriptedAnswer): void {
    const queue = this.scripts.get(path) ?? [];
    queue.push(answer);
    this.scripts.set(path, queue);
  }

  /**
   * Keeps the answers of publishes (patches and projects) back until the returned function
   * lets them go; each publish is filed as it comes.
   */
  holdPublishAnswers(): () => void {
    let release = () => undefined as void;
    this.publishGate = new Promise((resolve) => (release = resolve));
    return () => {
      this.publishGate = null;
      release();
    };
  }

  // A token issued as the exchange would, for tests that start signed in.
  issueToken(lifetimeMs = this.tokenLifetimeMs): { token: string; expiresAt: string } {
    const token = base64Url(randomBytes(24));
    const issued = { token, expiresAt: this.now + lifetimeMs, revoked: false };
    this.tokens.set(token, issued);
    return { token, expiresAt: new Date(issued.expiresAt).toISOString() };
  }

  isLive(token: string): boolean {
    const issued = this.tokens.get(token);
    return !!issued && !issued.revoked && issued.expiresAt > this.now;
  }

  requests(path: string): LoggedRequest[] {
    return this.log.filter((r) => r.path === path);
  }

  /** Settles once `count` requests of `path` have reached the service, told as they arrive. */
  whenRequested(path: string, count = 1): Promise<void> {
    if (this.requests(path).length >= count) return Promise.resolve();
    return new Promise((resolve) => this.waits.push({ path, count, resolve }));
  }

  private readonly waits: Array<{ path: string; count: number; resolve: () => void }> = [];

  /**
   * Settles once the client has closed `count` held answers (it stopped waiting for them), of
   * `path` only when it is given.
   */
  whenHeldClosed(count = 1, path?: string): Promise<void> {
    const wait: { count: number; path?: string; resolve: () => void } = {
      count,
      path,
      resolve: () => undefined,
    };
    const promise = new Promise<void>((resolve) => (wait.resolve = resolve));
    this.closeWaits.push(wait);
    this.tellClosed();
    return promise;
  }

  private readonly closeWaits: Array<{ count: number; path?: string; resolve: () => void }> = [];

  private tellClosed() {
    const closed = (path?: string) =>
      path === undefined ? this.closedHeld : this.closedHeldPaths.filter((p) => p === path).length;
    for (const wait of this.closeWaits.filter((w) => closed(w.path) >= w.count)) {
      this.closeWaits.splice(this.closeWaits.indexOf(wait), 1);
      wait.resolve();
    }
  }

  private async route(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const url = new URL(req.url ?? '/', 'http://stand-in');
    const chunks: Buffer[] = [];
    for await (const chunk of req) chunks.push(chunk as Buffer);
    const body = new Uint8Array(Buffer.concat(chunks));
    const headers: Record<string, string> = {};
    for (const [name, value] of Object.entries(req.headers))
      headers[name] = Array.isArray(value) ? value.join(', ') : (value ?? '');
    res.setHeader('access-control-allow-origin', '*');
    res.setHeader('access-control-expose-headers', 'retry-after, content-length, content-type');
    if (req.method === 'OPTIONS') {
      res.setHeader('access-control-allow-methods', 'GET, POST');
      res.setHeader(
        'access-control-allow-headers',
        'accept, authorization, content-type, x-vl-filename, x-vl-content-type, x-vl-meta',
      );
      res.writeHead(204).end();
      return;
    }
    this.log.push({
      method: req.method ?? 'GET',
      path: url.pathname,
      query: Object.fromEntries(url.searchParams),
      headers,
      body,
    });
    for (const wait of this.waits.filter((w) => this.requests(w.path).length >= w.count)) {
      this.waits.splice(this.waits.indexOf(wait), 1);
      wait.resolve();
    }
    const scripted = this.scripts.get(url.pathname)?.shift();
    if (scripted) return this.answer(res, scripted, url.pathname);
    try {
      this.dispatch(req.method ?? 'GET', url, headers, body, res);
    } catch (error) {
      this.json(res, 500, { error: 'stand_in_failure', message: String(error) });
    }
  }

  private dispatch(
    method: string,
    url: URL,
    headers: Record<string, string>,
    body: Uint8Array,
    res: ServerResponse,
  ): void {
    const path = url.pathname;
    const bearer = /^Bearer (.+)$/.exec(headers.authorization ?? '')?.[1] ?? null;
    const api = '/api/v1';
    if (method === 'GET' && path === '/app-auth') return this.appAuth(url, res);
    if (method === 'POST' && path === `${api}/auth/app/token`) return this.exchange(body, res);
    if (method === 'POST' && path === `${api}/auth/app/refresh`) {
      if (!bearer || !this.isLive(bearer)) return this.json(res, 401, { error: 'unauthorized' });
      this.tokens.get(bearer)!.revoked = true;
      return this.json(res, 200, this.issueToken());
    }
    if (method === 'POST' && path === `${api}/auth/app/revoke`) {
      const issued = bearer ? this.tokens.get(bearer) : undefined;
      if (issued) issued.revoked = true;
      return this.json(res, 200, { revoked: !!issued });
    }
    if (method === 'GET' && path === `${api}/me`) {
      if (!bearer || !this.isLive(bearer))
        return this.json(res, 401, { error: 'unauthorized', message: 'Sign in required.' });
      return this.json(res, 200, { handle: this.handle });
    }
    if (method === 'GET' && path === `${api}/taxonomy`) return this.json(res, 200, TAXONOMY);
    if (method === 'GET' && path === `${api}/items`) return this.browse(url, res);
    if (method === 'GET' && path === `${api}/search`) {
      const q = (url.searchParams.get('q') ?? '').toLowerCase();
      const found = this.items.filter((i) => i.title.toLowerCase().includes(q));
      return this.json(res, 200, { results: found.map(card) });
    }
    if (method === 'POST' && path === `${api}/items`)
      return this.publish(bearer, headers, body, res);
    if (method === 'POST' && path === `${api}/projects`) {
      if (!bearer || !this.isLive(bearer)) return this.json(res, 401, { error: 'unauthorized' });
      // A project upload is a ZIP sent as octet bytes, named and described in the headers.
      if (
        headers['content-type'] !== 'application/octet-stream' ||
        headers['x-vl-content-type'] !== 'application/zip' ||
        !headers['x-vl-filename'] ||
        body.length === 0
      ) {
        return this.json(res, 400, { error: 'bad_request', message: 'Malformed project upload.' });
      }
      const rawMeta = decodeURIComponent(headers['x-vl-meta'] ?? '');
      this.publishedProjects.push({
        filename: headers['x-vl-filename'],
        contentType: headers['x-vl-content-type'],
        rawMeta,
        meta: JSON.parse(rawMeta || '{}'),
        bytes: body,
      });
      const n = this.publishedProjects.length;
      return this.afterGate(() =>
        this.json(res, 200, { id: `p${n}`, slug: n === 1 ? 'project-one' : `project-${n}` }),
      );
    }
    const itemPath = /^\/api\/v1\/items\/([^/]+)(?:\/(download|cover|preview))?$/.exec(path);
    if (method === 'GET' && itemPath) {
      const ref = decodeURIComponent(itemPath[1]);
      const item = this.items.find((i) => i.id === ref || i.slug === ref);
      if (!item) return this.json(res, 404, { error: 'not_found', message: 'No such item.' });
      if (!itemPath[2]) return this.json(res, 200, this.itemRecord(item));
      if (itemPath[2] === 'download') {
        const bytes = item.bytes ?? new Uint8Array();
        return this.answer(res, {
          headers: { 'content-type': item.contentType ?? 'application/octet-stream' },
          body: bytes,
        });
      }
      if (itemPath[2] === 'cover')
        return this.answer(res, {
          headers: { 'content-type': 'image/svg+xml' },
          body: cover(item),
        });
      return this.answer(res, { headers: { 'content-type': 'audio/wav' }, body: silentWav() });
    }
    this.json(res, 404, { error: 'not_found', message: `Nothing at ${path}.` });
  }

  private appAuth(url: URL, res: ServerResponse): void {
    const challenge = url.searchParams.get('challenge') ?? '';
    const state = url.searchParams.get('state') ?? '';
    const redirect = url.searchParams.get('redirect') ?? '';
    if (url.searchParams.get('app') !== 'tamblewick' || !/^[A-Za-z0-9_-]{43}$/.test(challenge))
      return this.json(res, 400, { error: 'bad_request', message: 'Unknown app or challenge.' });
    const code = base64Url(randomBytes(18));
    this.codes.set(code, { challenge, used: false });
    const location = `${redirect}?code=${code}&state=${encodeURIComponent(state)}`;
    this.redirects.push(location);
    res.writeHead(302, { location });
    res.end();
  }

  private exchange(body: Uint8Array, res: ServerResponse): void {
    let request: { code?: unknown; codeVerifier?: unknown } = {};
    try {
      request = JSON.parse(Buffer.from(body).toString('utf8'));
    } catch {
      return this.json(res, 400, { error: 'bad_request' });
    }
    const entry = typeof request.code === 'string' ? this.codes.get(request.code) : undefined;
    if (!entry || entry.used || typeof request.codeVerifier !== 'string')
      return this.json(res, 400, { error: 'invalid_grant' });
    entry.used = true;
    const digest = base64Url(createHash('sha256').update(request.codeVerifier, 'utf8').digest());
    if (digest !== entry.challenge) return this.json(res, 400, { error: 'invalid_grant' });
    this.json(res, 200, this.issueToken());
  }

  private browse(url: URL, res: ServerResponse): void {
    const device = url.searchParams.get('device');
    const limit = Number(url.searchParams.get('limit') ?? '24');
    let cards = this.items.filter((i) => !device || i.deviceName === device).map(card);
    if (this.browseResultCount !== null) {
      cards = Array.from({ length: this.browseResultCount }, (_, n) => ({
        ...(cards[n % Math.max(1, cards.length)] ?? card(this.items[0])),
        id: `gen-${n}`,
        slug: `generated-${n}`,
        title: `Generated item ${n + 1}`,
      }));
    }
    this.json(res, 200, { results: this.ignoreLimit ? cards : cards.slice(0, limit) });
  }

  private publish(
    bearer: string | null,
    headers: Record<string, string>,
    body: Uint8Array,
    res: ServerResponse,
  ): void {
    if (!bearer || !this.isLive(bearer))
      return this.json(res, 401, { error: 'unauthorized', message: 'Sign in required.' });
    const rawMeta = decodeURIComponent(headers['x-vl-meta'] ?? '');
    this.published.push({
      filename: headers['x-vl-filename'] ?? '',
      contentType: headers['x-vl-content-type'] ?? '',
      rawMeta,
      meta: JSON.parse(rawMeta || '{}'),
      bytes: body,
    });
    const answer = { slug: `published-${this.published.length}`, held: this.holdPublishes };
    this.afterGate(() =>
      this.dropPublishAnswers ? void res.destroy() : this.json(res, 200, answer),
    );
  }

  private afterGate(answer: () => void): void {
    if (this.publishGate) void this.publishGate.then(answer);
    else answer();
  }

  private itemRecord(item: StandInItem) {
    return {
      id: item.id,
      slug: item.slug,
      title: item.title,
      type: { name: item.typeName ?? 'Patch' },
      sourceDevice: { name: item.deviceName ?? '' },
      attribution: 'Stand-in Creator',
      description: item.description ?? '',
      cover: { url: item.coverUrl ?? '', alt: `${item.title} cover` },
      compatibility:
        item.compatibilityCount === undefined
          ? [
              {
                device: 'ep-40',
                deviceName: 'EP-40 Riddim',
                relation: 'convertible',
                lossy: !!item.lossy,
              },
              { device: 'ep-133', deviceName: 'EP-133 K.O. II', relation: 'native', lossy: false },
            ]
          : Array.from({ length: item.compatibilityCount }, (_, n) => ({
              device: `device-${n}`,
              deviceName: `Device ${n + 1}`,
              relation: 'reported',
              lossy: false,
            })),
    };
  }

  private answer(res: ServerResponse, answer: ScriptedAnswer, path = ''): void {
    const body =
      typeof answer.body === 'string' ? Buffer.from(answer.body) : Buffer.from(answer.body ?? []);
    const headers = { ...answer.headers };
    if (answer.holdAll || answer.holdBody) {
      if (answer.holdBody) {
        res.writeHead(answer.status ?? 200, headers);
        res.flushHeaders();
      }
      this.held.add(res);
      res.on('close', () => {
        if (!this.held.delete(res)) return;
        this.closedHeld++;
        this.closedHeldPaths.push(path);
        this.tellClosed();
      });
      return;
    }
    if (answer.chunked) {
      res.writeHead(answer.status ?? 200, headers);
      const piece = 256 * 1024;
      for (let at = 0; at < body.length; at += piece) res.write(body.subarray(at, at + piece));
      res.end();
      return;
    }
    if (!Object.keys(headers).some((h) => h.toLowerCase() === 'content-length'))
      headers['content-length'] = String(body.length);
    res.writeHead(answer.status ?? 200, headers);
    res.end(body);
  }

  private json(res: ServerResponse, status: number, value: unknown): void {
    this.answer(res, {
      status,
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify(value),
    });
  }
}

const TAXONOMY = {
  types: [
    { id: 'sample', name: 'Sample' },
    { id: 'multisample', name: 'Multisample' },
    { id: 'kit', name: 'Kit' },
  ],
  licences: [
    { id: 'cc0', name: 'CC0' },
    { id: 'cc-by', name: 'CC BY 4.0' },
  ],
  genres: [
    { id: 'house', name: 'House' },
    { id: 'hiphop', name: 'Hip hop' },
  ],
};

function card(item: StandInItem) {
  return {
    id: item.id,
    slug: item.slug,
    title: item.title,
    description: item.description ?? '',
    type_name: item.typeName ?? 'Patch',
    device_name: item.deviceName ?? null,
    attribution_name: 'Stand-in Creator',
    like_count: 3,
    download_count: 12,
    has_preview: item.hasPreview === false ? 0 : 1,
    cover_key: `covers/${item.id}`,
    cover_alt: `${item.title} cover`,
  };
}

function cover(item: StandInItem): string {
  const hue = [...item.id].reduce((h, c) => h + c.charCodeAt(0) * 37, 0) % 360;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="240" height="120"><rect width="240" height="120" fill="hsl(${hue},45%,40%)"/></svg>`;
}

// A quarter second of silence, enough for a preview player to start and end.
function silentWav(): Uint8Array {
  const frames = 11025;
  const out = Buffer.alloc(44 + frames * 2);
  out.write('RIFF', 0);
  out.writeUInt32LE(36 + frames * 2, 4);
  out.write('WAVEfmt ', 8);
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20);
  out.writeUInt16LE(1, 22);
  out.writeUInt32LE(44100, 24);
  out.writeUInt32LE(88200, 28);
  out.writeUInt16LE(2, 32);
  out.writeUInt16LE(16, 34);
  out.write('data', 36);
  out.writeUInt32LE(frames * 2, 40);
  return new Uint8Array(out);
}
