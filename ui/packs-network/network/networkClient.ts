// The sharing service's JSON API: browse, search, items, profile, taxonomy and the
// raw-byte publishing posts, with the bearer token when there is one.
import {
  type FetchFn,
  type NetworkConfig,
  networkApiBase,
  networkOrigin,
  pageFetch,
} from './networkConfig';
import { VelloranError, damageAt, readAnswer, readNetworkError } from './networkErrors';
import {
  ANSWER_NAMES,
  ItemListRecord,
  NetworkItemRecord,
  NetworkProfileRecord,
  NetworkTaxonomyRecord,
  ProjectPublishAnswerRecord,
  PublishAnswerRecord,
} from './networkRecords';
import type {
  BrowseFilters,
  NetworkItem,
  NetworkItemCard,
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

  /** The JSON body of a GET, unread: every caller reads it through its answer's schema. */
  async get(path: string, requireAuth = false): Promise<unknown> {
    const token = await this.getToken();
    if (requireAuth && !token) throw signInRequired();
    const headers: Record<string, string> = { accept: 'application/json' };
    if (token) headers.authorization = `Bearer ${token}`;
    const response = await this.fetchFn(this.base + path, { method: 'GET', headers });
    return readJson(response);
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

  async browse(filters: BrowseFilters = {}): Promise<NetworkItemCard[]> {
    const query = BROWSE_KEYS.filter((key) => filters[key] !== undefined && filters[key] !== '')
      .map((key) => `${key}=${encodeURIComponent(String(filters[key]))}`)
      .join('&');
    const answer = await this.get(query ? `/items?${query}` : '/items');
    return readAnswer(ItemListRecord, answer, ANSWER_NAMES.items).results;
  }

  async search(query: string): Promise<NetworkItemCard[]> {
    const answer = await this.get(`/search?q=${encodeURIComponent(query)}`);
    return readAnswer(ItemListRecord, answer, ANSWER_NAMES.items).results;
  }

  async item(slugOrId: string): Promise<NetworkItem> {
    const answer = await this.get(`/items/${encodeURIComponent(slugOrId)}`);
    return readAnswer(NetworkItemRecord, answer, ANSWER_NAMES.item);
  }

  async me(): Promise<NetworkProfile> {
    return readAnswer(NetworkProfileRecord, await this.get('/me', true), ANSWER_NAMES.profile);
  }

  async taxonomy(): Promise<NetworkTaxonomy> {
    return readAnswer(NetworkTaxonomyRecord, await this.get('/taxonomy'), ANSWER_NAMES.taxonomy);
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

async function readJson(response: Response): Promise<unknown> {
  if (response.status < 200 || response.status > 299) throw await readNetworkError(response);
  try {
    return (await response.json()) as unknown;
  } catch {
    throw new VelloranError(response.status, 'bad_response');
  }
}
