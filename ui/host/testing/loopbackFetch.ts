// Test support: a fetch over Node's own HTTP client, for tests that stop reading a body part
// way (the test page's own fetch cannot cancel a body that is still arriving). It honours the
// abort signal by closing the connection, as a browser does.
import { request } from 'node:http';
import { Readable } from 'node:stream';

export function loopbackFetch(url: string, init: RequestInit = {}): Promise<Response> {
  return new Promise((resolve, reject) => {
    const headers: Record<string, string> = {};
    new Headers(init.headers).forEach((value, name) => (headers[name] = value));
    const req = request(url, { method: init.method ?? 'GET', headers }, (res) => {
      const answerHeaders = new Headers();
      for (const [name, value] of Object.entries(res.headers))
        if (value !== undefined)
          answerHeaders.set(name, Array.isArray(value) ? value.join(', ') : value);
      const body = Readable.toWeb(res) as ReadableStream<Uint8Array>;
      resolve(new Response(body, { status: res.statusCode ?? 0, headers: answerHeaders }));
    });
    const stop = () => {
      req.destroy();
      reject(new DOMException('The request was stopped.', 'AbortError'));
    };
    if (init.signal?.aborted) return stop();
    init.signal?.addEventListener('abort', stop, { once: true });
    req.on('error', reject);
    if (init.body) req.write(init.body as Uint8Array);
    req.end();
  });
}
