// The sharing service's JSON API: browse, search, items, profile, taxonomy and the
// raw-byte publishing posts, with the bearer token when there is one.
import {
  type FetchFn,
  type NetworkConfig,
  networkApiBase,
  networkOrigin,
  pageFetch,
} from './networkConfig';
import { sessionLog } from '../../core';
import { BodyTooLargeError, readBodyWithin, responsePieces } from '../../core/outside/boundedBody';
import { parseBoundedJson } from '../../core/outside/boundedJson';
import { ANSWER_SECONDS, untilAborted, watchedController } from './answerDeadline';
import { VelloranError, damageAt, readAnswer, readNetworkError } from './networkErrors';
import { PublishesInFlight } from './publishesInFlight';
import {
  ANSWER_NAMES,
  cutList,
  ItemListRecord,
  MAX_ANSWER_BYTES,
  MAX_COMPATIBILITY_ENTRIES,
  MAX_LIST_ENTRIES,
  MAX_TAXONOMY_ENTRIES,
  NetworkItemRecord,
  NetworkProfileRecord,
  NetworkTaxonomyRecord,
  ProjectPublishAnswerRecord,
  PublishAnswerRecord,
} from './networkRecords';
import type {
  BrowseFilters,
  NetworkItemAnswer,
  NetworkItemList,
  NetworkProfile,
  NetworkTaxonomy,
  ProjectPublishResult,
  PublishRequest,
  PublishResult,
} from './networkTypes';

export type TokenSource = () => string | null | undefined | Promise<string | null | undefined>;

const BROWSE_KEYS = [
  'device',
  'type',
  'genre',
  'tag',
  'nature',
  'creator',
  'sort',
  'limit',
] as const;

const signInRequired = () => new VelloranError(401, 'unauthorized', 'Sign in required.');

export class NetworkClient {
  readonly base: string;
  readonly origin: string;
  readonly scheme: string;
  /** The publishes on their way, one per item, for every dialog that publishes. */
  readonly publishes = new PublishesInFlight();
  private readonly fetchFn: FetchFn;
  private readonly getToken: TokenSource;

  constructor(
    config: NetworkConfig,
    fetchFn: FetchFn = pageFetch,
    getToken: TokenSource = () => null,
  ) {
    this.origin = networkOrigin(config);
    this.base = networkApiBase(config);
    this.scheme = config.scheme;
    this.fetchFn = fetchFn;
    this.getToken = getToken;
  }

  /**
   * The JSON body of a GET, unread: every caller reads it through its answer's schema. The
   * answer must come within `ANSWER_SECONDS`, headers and body; `signal` stops the wait.
   */
  async get(path: string, requireAuth = false, signal?: AbortSignal): Promise<unknown> {
    const token = await this.getToken();
    if (requireAuth && !token) throw signInRequired();
    const headers: Record<string, string> = { accept: 'application/json' };
    if (token) headers.authorization = `Bearer ${token}`;
    const watch = watchedController(ANSWER_SECONDS, signal);
    try {
      const response = await untilAborted(
        this.fetchFn(this.base + path, { method: 'GET', headers, signal: watch.signal }),
        watch.signal,
        (late) => void late.body?.cancel().catch(() => undefined),
      );
      return await untilAborted(readJson(response), watch.signal);
    } finally {
      watch.done();
    }
  }

  /** The JSON body of a raw-byte POST, unread: every caller reads it through its schema. */
  async postBinary(path: string, request: PublishRequest): Promise<unknown> {
    const token = await this.getToken();
    if (!token) throw signInRequired();
    const response = await this.fetchFn(this.base + path, {
      method: 'POST',
      headers: {
        authorization: `Bearer ${token}`,
        'content-type': 'application/octet-stream',
        'x-vl-filename': request.filename,
        'x-vl-content-type': request.contentType,
        'x-vl-meta': encodeURIComponent(JSON.stringify(request.meta)),
      },
      body: request.bytes as BodyInit,
    });
    return readJson(response);
  }

  /** At most `filters.limit` cards (and never more than `MAX_LIST_ENTRIES`) are read. */
  async browse(filters: BrowseFilters = {}, signal?: AbortSignal): Promise<NetworkItemList> {
    const query = BROWSE_KEYS.filter((key) => filters[key] !== undefined && filters[key] !== '')
      .map((key) => `${key}=${encodeURIComponent(String(filters[key]))}`)
      .join('&');
    const answer = await this.get(query ? `/items?${query}` : '/items', false, signal);
    return readItemList(answer, Math.min(filters.limit ?? MAX_LIST_ENTRIES, MAX_LIST_ENTRIES));
  }

  async search(query: string, signal?: AbortSignal): Promise<NetworkItemList> {
    const answer = await this.get(`/search?q=${encodeURIComponent(query)}`, false, signal);
    return readItemList(answer, MAX_LIST_ENTRIES);
  }

  async item(slugOrId: string, signal?: AbortSignal): Promise<NetworkItemAnswer> {
    const answer = await this.get(`/items/${encodeURIComponent(slugOrId)}`, false, signal);
    const cut = cutList(answer, 'compatibility', MAX_COMPATIBILITY_ENTRIES);
    noteCut(cut.sent, MAX_COMPATIBILITY_ENTRIES, 'devices an item works on');
    const item = readAnswer(NetworkItemRecord, cut.answer, ANSWER_NAMES.item);
    return { ...item, compatibilitySent: cut.sent };
  }

  /**
   * An address the service gave for one of its images, when it lies on the service's own
   * origin (a relative one is taken from there); null for any other place or scheme, which
   * the page never loads.
   */
  imageUrl(address: string): string | null {
    try {
      const url = new URL(address, this.origin + '/');
      return url.origin === this.origin && /^https?:$/.test(url.protocol) ? url.href : null;
    } catch {
      return null;
    }
  }

  async me(): Promise<NetworkProfile> {
    return readAnswer(NetworkProfileRecord, await this.get('/me', true), ANSWER_NAMES.profile);
  }

  async taxonomy(): Promise<NetworkTaxonomy> {
    let answer = await this.get('/taxonomy');
    for (const key of ['types', 'licences', 'genres']) {
      const cut = cutList(answer, key, MAX_TAXONOMY_ENTRIES);
      noteCut(cut.sent, MAX_TAXONOMY_ENTRIES, `taxonomy ${key}`);
      answer = cut.answer;
    }
    return readAnswer(NetworkTaxonomyRecord, answer, ANSWER_NAMES.taxonomy);
  }

  async publish(request: PublishRequest): Promise<PublishResult> {
    const answer = await this.postBinary('/items', request);
    const { slug, held } = readAnswer(PublishAnswerRecord, answer, ANSWER_NAMES.publish, (d) =>
      damageAt(d, 'slug') ? 'Publish succeeded but returned no slug.' : undefined,
    );
    return { slug, held: held === true };
  }

  async publishProject(
    request: Omit<PublishRequest, 'contentType'> & { contentType?: string },
  ): Promise<ProjectPublishResult> {
    const answer = await this.postBinary('/projects', {
      ...request,
      contentType: 'application/zip',
    });
    return readAnswer(ProjectPublishAnswerRecord, answer, ANSWER_NAMES.projectPublish, (d) =>
      damageAt(d, 'id', 'slug')
        ? 'Project publish succeeded but returned no id or slug.'
        : undefined,
    );
  }

  downloadUrl = (id: string) => `${this.base}/items/${encodeURIComponent(id)}/download`;
  coverUrl = (id: string) => `${this.base}/items/${encodeURIComponent(id)}/cover`;
  previewUrl = (id: string) => `${this.base}/items/${encodeURIComponent(id)}/preview`;
  webUrl = (slug: string) => `${this.origin}/i/${encodeURIComponent(slug)}`;
  projectWebUrl = (slug: string) => `${this.origin}/projects/${encodeURIComponent(slug)}`;
}

/** A success whose body is not the JSON the service promises. */
export const UNREADABLE_ANSWER =
  'The sharing service sent an answer that could not be read. Try again later.';
export const OVERSIZED_ANSWER = `The sharing service sent an answer larger than ${MAX_ANSWER_BYTES / 1024 / 1024} MiB, which was not read. Try again later.`;

// A refusal is read into a `VelloranError`; a success's body within `MAX_ANSWER_BYTES`, as
// JSON nested no deeper than any answer needs.
async function readJson(response: Response): Promise<unknown> {
  if (response.status < 200 || response.status > 299) throw await readNetworkError(response);
  let bytes: Uint8Array;
  try {
    bytes = await readBodyWithin(responsePieces(response), MAX_ANSWER_BYTES);
  } catch (error) {
    if (error instanceof BodyTooLargeError)
      throw new VelloranError(response.status, 'bad_response', OVERSIZED_ANSWER);
    throw error;
  }
  try {
    return parseBoundedJson(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
  } catch (error) {
    sessionLog('warn', `Sharing service answer is not JSON: ${String(error)}`);
    throw new VelloranError(response.status, 'bad_response', UNREADABLE_ANSWER);
  }
}

function readItemList(answer: unknown, max: number): NetworkItemList {
  const cut = cutList(answer, 'results', max);
  noteCut(cut.sent, max, 'items');
  return {
    results: readAnswer(ItemListRecord, cut.answer, ANSWER_NAMES.items).results,
    sent: cut.sent,
  };
}

function noteCut(sent: number, max: number, what: string) {
  if (sent > max)
    sessionLog(
      'warn',
      `Sharing service sent ${sent} ${what} where at most ${max} are read; the rest is left unread`,
    );
}
