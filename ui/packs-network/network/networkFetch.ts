// The sharing client's fetch: the host's HTTP client inside the desktop program (outside
// the web view's cross-origin rules), the page's fetch in a plain browser. The host's
// answer is handed on as a streaming Response, so callers can stop reading early, and the
// request's abort signal ends it in the host, before its answer came too.
import { sessionLog } from '../../core';
import { type HostResponse, hostFetch, isDesktopHost } from '../../host';
import { SharingUnreachableError } from './networkErrors';

function headerPairs(headers: HeadersInit | undefined): [string, string][] {
  const pairs: [string, string][] = [];
  new Headers(headers).forEach((value, name) => pairs.push([name, value]));
  return pairs;
}

function bodyBytes(body: BodyInit | null | undefined): Uint8Array | undefined {
  if (body === null || body === undefined) return undefined;
  if (typeof body === 'string') return new TextEncoder().encode(body);
  if (body instanceof Uint8Array) return body;
  if (body instanceof ArrayBuffer) return new Uint8Array(body);
  throw new Error('This request body cannot be sent through the host.');
}

function streamOf(response: HostResponse): ReadableStream<Uint8Array> {
  return new ReadableStream<Uint8Array>({
    async pull(controller) {
      const piece = await response.readPiece();
      if (piece) controller.enqueue(piece);
      else controller.close();
    },
    cancel: () => response.cancel().then(() => undefined),
  });
}

const NULL_BODY_STATUS = new Set([101, 204, 205, 304]);

export async function hostNetworkFetch(url: string, init: RequestInit = {}): Promise<Response> {
  const answer = await hostFetch({
    method: init.method ?? 'GET',
    url,
    headers: headerPairs(init.headers),
    body: bodyBytes(init.body),
    signal: init.signal ?? undefined,
  });
  const hasBody = !NULL_BODY_STATUS.has(answer.status);
  if (!hasBody) await answer.cancel().catch(() => undefined);
  return new Response(hasBody ? streamOf(answer) : null, {
    status: answer.status,
    statusText: answer.statusText,
    headers: answer.headers,
  });
}

function originOf(url: string): string {
  try {
    return new URL(url).origin;
  } catch {
    return 'the sharing service';
  }
}

/**
 * A request that got no answer fails with one plain text for the user; what the transport
 * said goes to the session log with the address (never the request's headers or body).
 */
export async function networkFetch(url: string, init?: RequestInit): Promise<Response> {
  try {
    return await (isDesktopHost() ? hostNetworkFetch(url, init) : fetch(url, init));
  } catch (error) {
    const detail = error instanceof Error ? `${error.name}: ${error.message}` : String(error);
    sessionLog('warn', `Sharing request to ${originOf(url)} got no answer: ${detail}`);
    throw new SharingUnreachableError();
  }
}
