// A plain GET through the desktop host's HTTP service, for requests the web view itself
// may not make. The service opens a request (fetch), sends it (fetch_send) and hands the
// body over by response id (fetch_read_body).
import { invoke } from '../../host';

export interface HostHttpResponse {
  status: number;
  ok: boolean;
  text: string;
}

interface SentResponse {
  status: number;
  rid: number;
}

function bodyBytes(body: unknown): Uint8Array {
  if (body instanceof ArrayBuffer) return new Uint8Array(body);
  if (ArrayBuffer.isView(body)) return new Uint8Array(body.buffer, body.byteOffset, body.byteLength);
  if (Array.isArray(body)) return Uint8Array.from(body as number[]);
  if (typeof body === 'string') return new TextEncoder().encode(body);
  return new Uint8Array(0);
}

export async function hostHttpGet(url: string, headers: Record<string, string>): Promise<HostHttpResponse> {
  const rid = await invoke<number>('plugin:http|fetch', {
    clientConfig: { method: 'GET', url, headers: Object.entries(headers), data: null },
  });
  const sent = await invoke<SentResponse>('plugin:http|fetch_send', { rid });
  const body = await invoke<unknown>('plugin:http|fetch_read_body', { rid: sent.rid });
  return {
    status: sent.status,
    ok: sent.status >= 200 && sent.status < 300,
    text: new TextDecoder().decode(bodyBytes(body)),
  };
}
