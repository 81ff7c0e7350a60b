import { base64ToBytes, bytesToBase64 } from './base64';
import { invoke } from './bridge';
import { serviceCommand, type ServiceCommand } from './contract';

// HTTP through the host, inside its URL scope: prepare, send, then read the body in
// pieces. An abort signal ends the request in the host at any step, before its headers
// came as well as while its body arrives, as the page's own fetch does.

const http = <T>(command: ServiceCommand<'http'>, args: Record<string, unknown>) =>
  invoke<T>(serviceCommand('http', command), args);

export interface HostRequest {
  method?: string;
  url: string;
  headers?: [string, string][];
  body?: Uint8Array;
  connectTimeout?: number;
  maxRedirections?: number;
  /** Aborting it cancels the request in the host; every wait on it fails with its reason. */
  signal?: AbortSignal;
}

export interface HostResponse {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
  // The next piece of the body, or null at its end.
  readPiece(): Promise<Uint8Array | null>;
  // The whole body.
  bytes(): Promise<Uint8Array>;
  cancel(): Promise<null>;
}

/** Why an aborted request failed: the signal's own reason, as the page's fetch gives it. */
const abortReason = (signal: AbortSignal): unknown =>
  signal.reason ?? new DOMException('The request was cancelled.', 'AbortError');

export async function hostFetch(request: HostRequest): Promise<HostResponse> {
  const { signal } = request;
  if (signal?.aborted) throw abortReason(signal);
  const rid = await http<number>('fetch', {
    clientConfig: {
      method: request.method ?? 'GET',
      url: request.url,
      headers: request.headers ?? [],
      data: request.body ? bytesToBase64(request.body) : null,
      connectTimeout: request.connectTimeout,
      maxRedirections: request.maxRedirections,
    },
  });
  // The host drops the request and fails whatever waits on it ("Request cancelled"): before
  // its headers came the request, afterwards its body.
  let ended = false;
  let answered = false;
  const release = () => {
    ended = true;
    signal?.removeEventListener('abort', onAbort);
  };
  const cancel = () => {
    if (ended) return Promise.resolve(null);
    release();
    return http<null>(answered ? 'fetch_cancel_body' : 'fetch_cancel', { rid });
  };
  const onAbort = () => void cancel().catch(() => null);
  // What failed while the signal aborted failed because of it; any other failure lets the
  // host forget the request.
  const failure = (error: unknown) => {
    if (signal?.aborted) return abortReason(signal);
    void cancel().catch(() => null);
    return error;
  };
  if (signal?.aborted) {
    await cancel().catch(() => null);
    throw abortReason(signal);
  }
  signal?.addEventListener('abort', onAbort, { once: true });
  let head: Omit<HostResponse, 'readPiece' | 'bytes' | 'cancel'>;
  try {
    head = await http('fetch_send', { rid });
  } catch (error) {
    throw failure(error);
  }
  answered = true;
  const readPiece = async () => {
    if (signal?.aborted) throw abortReason(signal);
    let piece: { data: string; done: boolean };
    try {
      piece = await http<{ data: string; done: boolean }>('fetch_read_body', { rid });
    } catch (error) {
      throw failure(error);
    }
    if (!piece.done) return base64ToBytes(piece.data);
    release(); // the host lets the request go at its end
    return null;
  };
  return {
    ...head,
    readPiece,
    async bytes() {
      const pieces: Uint8Array[] = [];
      for (let p = await readPiece(); p; p = await readPiece()) pieces.push(p);
      const out = new Uint8Array(pieces.reduce((n, p) => n + p.length, 0));
      let at = 0;
      for (const p of pieces) {
        out.set(p, at);
        at += p.length;
      }
      return out;
    },
    cancel,
  };
}
