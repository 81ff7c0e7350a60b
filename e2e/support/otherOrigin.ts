import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';

// A loopback server on an origin of its own that answers every request with a small picture
// and counts them, to see whether a page ever asks it for anything.
export interface OtherOrigin {
  origin: string;
  /** How many requests it has had. */
  asked(): number;
  close(): Promise<void>;
}

export async function startOtherOrigin(): Promise<OtherOrigin> {
  let asked = 0;
  const server = createServer((_req, res) => {
    asked++;
    res.writeHead(200, { 'content-type': 'image/svg+xml' }).end('<svg/>');
  });
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  return {
    origin: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
    asked: () => asked,
    close: () => new Promise<void>((r) => server.close(() => r())),
  };
}
