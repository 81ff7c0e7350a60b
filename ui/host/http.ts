import { base64ToBytes, bytesToBase64 } from './base64';
import { invoke } from './bridge';
import { serviceCommand, type ServiceCommand } from './contract';

// HTTP through the host, inside its URL scope: prepare, send, then read the body in
// pieces; either step can be cancelled.

const http = <T>(command: ServiceCommand<'http'>, args: Record<string, unknown>) =>
  invoke<T>(serviceCommand('http', command), args);

export interface HostRequest {
  method?: string;
  url: string;
  headers?: [string, string][];
  body?: Uint8Array;
  connectTimeout?: number;
  maxRedirections?: number;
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

export async function hostFetch(request: HostRequest): Promise<HostResponse> {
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
  const head = await http<Omit<HostResponse, 'readPiece' | 'bytes' | 'cancel'>>('fetch_send', {
    rid,
  });
  const readPiece = async () => {
    const piece = await http<{ data: string; done: boolean }>('fetch_read_body', { rid });
    return piece.done ? null : base64ToBytes(piece.data);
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
    cancel: () => http<null>('fetch_cancel_body', { rid }),
  };
}
