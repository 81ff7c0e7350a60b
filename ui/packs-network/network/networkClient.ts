// The sharing service's JSON API: browse, search, items, profile, taxonomy and the
// raw-byte publishing posts, with the bearer token when there is one.
import {
  type FetchFn,
  type NetworkConfig,
  networkApiBase,
  networkOrigin,
  pageFetch,
} from './networkConfig';
import { VelloranError, readNetworkError } from './networkErrors';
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

  async get<T>(path: string, requireAuth = false): Promise<T> {
    const token = await this.getToken();
    if (requireAuth && !token) throw signInRequired();
    const headers: Record<string, string> = { accept: 'application/json' };
    if (token) headers.authorization = `Bearer ${token}`;
    const response = await this.fetchFn(this.base + path, { method: 'GET', headers });
    return readJson<T>(response);
  }

  async postBinary<T>(path: string, request: PublishRequest): Promise<T> {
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
    return readJson<T>(response);
  }

  async browse(filters: BrowseFilters = {}): Promise<NetworkItemCard[]> {
    const query = BROWSE_KEYS.filter((key) => filters[key] !== undefined && filters[key] !== '')
      .map((key) => `${key}=${encodeURIComponent(String(filters[key]))}`)
      .join('&');
    return resultsOf(await this.get<unknown>(query ? `/items?${query}` : '/items'));
  }

  async search(query: string): Promise<NetworkItemCard[]> {
    return resultsOf(await this.get<unknown>(`/search?q=${encodeURIComponent(query)}`));
  }

  item(slugOrId: string): Promise<NetworkItem> {
    return this.get<NetworkItem>(`/items/${encodeURIComponent(slugOrId)}`);
  }

  me(): Promise<NetworkProfile> {
    return this.get<NetworkProfile>('/me', true);
  }

  taxonomy(): Promise<NetworkTaxonomy> {
    return this.get<NetworkTaxonomy>('/taxonomy');
  }

  async publish(request: PublishRequest): Promise<PublishResult> {
    const answer = await this.postBinary<Record<string, unknown> | null>('/items', request);
    const slug = answer?.slug;
    if (typeof slug !== 'string' || !slug)
      throw new VelloranError(200, 'bad_response', 'Publish succeeded but returned no slug.');
    return { slug, held: answer?.held === true };
  }

  async publishProject(request: Omit<PublishRequest, 'contentType'> & { contentType?: string }) {
    const answer = await this.postBinary<Record<string, unknown> | null>('/projects', {
      ...request,
      contentType: 'application/zip',
    });
    const id = answer?.id;
    const slug = answer?.slug;
    if (typeof id !== 'string' || typeof slug !== 'string' || !slug) {
      throw new VelloranError(
        200,
        'bad_response',
        'Project publish succeeded but returned no id or slug.',
      );
    }
    return { id, slug } satisfies ProjectPublishResult;
  }

  downloadUrl = (id: string) => `${this.base}/items/${encodeURIComponent(id)}/download`;
  coverUrl = (id: string) => `${this.base}/items/${encodeURIComponent(id)}/cover`;
  previewUrl = (id: string) => `${this.base}/items/${encodeURIComponent(id)}/preview`;
  webUrl = (slug: string) => `${this.origin}/i/${encodeURIComponent(slug)}`;
  projectWebUrl = (slug: string) => `${this.origin}/projects/${encodeURIComponent(slug)}`;
}

async function readJson<T>(response: Response): Promise<T> {
  if (response.status < 200 || response.status > 299) throw await readNetworkError(response);
  try {
    return (await response.json()) as T;
  } catch {
    throw new VelloranError(response.status, 'bad_response');
  }
}

function resultsOf(answer: unknown): NetworkItemCard[] {
  const results = (answer as { results?: unknown } | null)?.results;
  if (!Array.isArray(results)) throw new VelloranError(200, 'bad_response');
  return results as NetworkItemCard[];
}
