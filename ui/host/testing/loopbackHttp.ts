// Test support: the host's HTTP service as the page reaches it over the bridge, played by a
// fake host over Node's own HTTP client and real sockets. A request is prepared, sent, read
// in pieces and cancelled as the program does it: a cancel fails whatever waits on it
// ("Request cancelled") and closes the connection.
import { type ClientRequest, type IncomingMessage, request as httpRequest } from 'node:http';
import type { FakeHost } from '../fakeHost';

interface ClientConfig {
  method: string;
  url: string;
  headers: [string, string][];
  data: string | null;
}

interface OpenRequest {
  config: ClientConfig;
  request?: ClientRequest;
  pieces?: AsyncIterator<Buffer>;
  // Fails the send or read that waits now.
  fail?: (error: Error) => void;
}

export interface LoopbackHttp {
  /** Every command the page sent, in order, with the request's id. */
  calls: { command: string; rid: number }[];
}

const invalid = (rid: number) => new Error(`resource id ${rid} is invalid`);

/** Lets `host` answer the page's HTTP commands by real requests over loopback sockets. */
export function serveHttpOverLoopback(host: FakeHost): LoopbackHttp {
  const open = new Map<number, OpenRequest>();
  const calls: LoopbackHttp['calls'] = [];
  let next = 1;
  const ridOf = (args: Record<string, unknown>) => Number(args.rid);

  host.handle('plugin:http|fetch', (args) => {
    const rid = next++;
    calls.push({ command: 'fetch', rid });
    open.set(rid, { config: args.clientConfig as ClientConfig });
    return rid;
  });

  host.handle('plugin:http|fetch_send', (args) => {
    const rid = ridOf(args);
    calls.push({ command: 'fetch_send', rid });
    const entry = open.get(rid);
    if (!entry) throw invalid(rid);
    return new Promise((resolve, reject) => {
      entry.fail = reject;
      const { method, url, headers, data } = entry.config;
      const request = httpRequest(
        url,
        { method, headers: Object.fromEntries(headers) },
        (answer: IncomingMessage) => {
          entry.pieces = answer[Symbol.asyncIterator]();
          entry.fail = undefined;
          resolve({
            status: answer.statusCode ?? 0,
            statusText: answer.statusMessage ?? '',
            url,
            headers: Object.entries(answer.headers).map(([name, value]) => [
              name,
              Array.isArray(value) ? value.join(', ') : (value ?? ''),
            ]),
            rid,
          });
        },
      );
      entry.request = request;
      request.on('error', (error) => entry.fail?.(error));
      if (data) request.write(Buffer.from(data, 'base64'));
      request.end();
    });
  });

  host.handle('plugin:http|fetch_read_body', (args) => {
    const rid = ridOf(args);
    calls.push({ command: 'fetch_read_body', rid });
    const entry = open.get(rid);
    if (!entry?.pieces) throw invalid(rid);
    const pieces = entry.pieces;
    return new Promise((resolve, reject) => {
      entry.fail = reject;
      pieces.next().then(
        (piece) => {
          entry.fail = undefined;
          if (!piece.done) return resolve({ data: piece.value.toString('base64'), done: false });
          open.delete(rid);
          resolve({ data: '', done: true });
        },
        (error: Error) => entry.fail?.(error),
      );
    });
  });

  for (const command of ['fetch_cancel', 'fetch_cancel_body']) {
    host.handle(`plugin:http|${command}`, (args) => {
      const rid = ridOf(args);
      calls.push({ command, rid });
      const entry = open.get(rid);
      if (!entry) return null;
      open.delete(rid);
      entry.fail?.(new Error('Request cancelled'));
      entry.request?.destroy();
      return null;
    });
  }
  return { calls };
}
