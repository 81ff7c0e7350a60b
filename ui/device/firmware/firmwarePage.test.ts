// The download page is read in passes that only move forward: the same answers as the plain
// patterns the reader is described by, for a cost that grows with the page's length alone.
import { createServer, get, type IncomingMessage, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFakeHost } from '../../host';
import { getSessionLogEntries } from '../../core/diagnostics/sessionLog';
import { firmwarePageWork, parseFirmwareVersion } from './firmwarePage';
import { getLatestFirmwareVersion, MAX_FIRMWARE_PAGE_BYTES } from './firmwareService';
import { FIRMWARE_SITE_KEY } from './firmwareSettings';

// The reader as plain patterns say it: slow on hostile pages, and the measure of what the
// forward passes must answer.
function byPatterns(html: string): string | null {
  const text = html
    .replace(/<script[\s\S]*?<\/script>/gi, ' ')
    .replace(/<style[\s\S]*?<\/style>/gi, ' ')
    .replace(/<[^>]*>/g, ' ');
  const dated = /\b(\d+\.\d+(?:\.\d+)?)\s+\d{4}\.\d{2}\.\d{2}\b/.exec(text);
  if (dated) return dated[1];
  for (const match of text.matchAll(/\b\d+\.\d+(?:\.\d+)?\b/g))
    if (Number(match[0].split('.')[0]) < 1000) return match[0];
  return null;
}

// A seeded generator, so a failing page can be made again.
function generator(seed: number) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

const PIECES = [
  '<script>',
  '</script>',
  '<SCRIPT',
  '</Script>',
  '<style>',
  '</style>',
  '<',
  '>',
  '<b>',
  '1',
  '2',
  '03',
  '1000',
  '2025',
  '08',
  '14',
  '.',
  ' ',
  '\n',
  '\u00a0',
  'a',
  'v',
  '_',
  'İ',
  'Firmware ',
  '1.3.2',
  '2025.08.14',
  'x.',
  '..',
];

describe('reading the version', () => {
  it('answers as the patterns do on 3,000 pages of tags, numbers, dates and stray marks', () => {
    const random = generator(20261225);
    for (let n = 0; n < 3000; n++) {
      const length = 1 + Math.floor(random() * 40);
      let page = '';
      for (let i = 0; i < length; i++) page += PIECES[Math.floor(random() * PIECES.length)];
      expect(parseFirmwareVersion(page), JSON.stringify(page)).toBe(byPatterns(page));
    }
  });

  it.each([
    ['1.2.3a 1.4', '1.2'],
    ['1.2.3.4', '1.2.3'],
    ['1000.2.3 4.5', '4.5'],
    ['12a.3 7.8', '7.8'],
    ['<script>1.1</script><style>2.2</style>3.3', '3.3'],
    ['<script>9.9 no end 4.4', '9.9'],
    ['1.2 then 3.4\u00a02026.01.02', '3.4'],
    ['2.0 20250.08.14', '2.0'],
    ['İ<SCRIPT>1.0</script>5.0 2025.08.14', '5.0'],
  ])('%j gives %s', (page, version) => {
    expect(parseFirmwareVersion(page)).toBe(version);
    expect(byPatterns(page)).toBe(version);
  });
});

describe('the work a hostile page costs', () => {
  // Each page at two sizes: the characters looked at stay within a few passes of the length
  // (the patterns' cost grows with the square of it on these pages).
  it.each([
    ['unclosed script tags', (n: number) => '<script'.repeat(n / 7)],
    ['a page of "<"', (n: number) => '<'.repeat(n)],
    [
      'unclosed style tags after a script',
      (n: number) => '<script></script>' + '<style'.repeat(n / 6),
    ],
    ['numbers without end', (n: number) => '1.'.repeat(n / 2)],
    ['one long run of digits', (n: number) => '9'.repeat(n)],
    ['versions without dates', (n: number) => '1000.1 '.repeat(n / 7)],
    ['white space before no date', (n: number) => '1.1' + ' '.repeat(n)],
  ])('%s', (_name, page) => {
    for (const size of [64 * 1024, 256 * 1024]) {
      const html = page(size);
      firmwarePageWork.scanned = 0;
      parseFirmwareVersion(html);
      expect(firmwarePageWork.scanned).toBeLessThanOrEqual(10 * html.length);
    }
  });
});

describe('a page that does not end', () => {
  let server: Server;
  let sent = 0;
  let closed: Promise<void> = Promise.resolve();

  beforeAll(async () => {
    server = createServer((req, res) => {
      res.writeHead(200, { 'content-type': 'text/html', 'access-control-allow-origin': '*' });
      if (req.url?.endsWith('ep-40')) return void res.end('<p>Firmware 2.1 2026.02.03</p>');
      // "<" for as long as anyone reads, until the reader hangs up.
      const piece = Buffer.alloc(64 * 1024, '<');
      let open = true;
      closed = new Promise((resolve) =>
        res.on('close', () => {
          open = false;
          resolve();
        }),
      );
      const pump = () => {
        while (open && res.write(piece)) sent += piece.length;
        if (open) res.once('drain', pump);
      };
      pump();
    });
    await new Promise<void>((r) => server.listen(0, '127.0.0.1', () => r()));
  });
  afterAll(() => {
    server.closeAllConnections();
    return new Promise<void>((r) => server.close(() => r()));
  });

  // Inside the desktop program the page is read through the host's HTTP service, piece by
  // piece: here a host whose HTTP service reads the loopback page over a real socket.
  beforeEach(() => {
    localStorage.clear();
    const port = (server.address() as AddressInfo).port;
    localStorage.setItem(FIRMWARE_SITE_KEY, `http://127.0.0.1:${port}`);
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const host = createFakeHost();
    let url = '';
    let answer: IncomingMessage | null = null;
    let body: AsyncIterator<Buffer> | null = null;
    host.handle('plugin:http|fetch', (args) => {
      url = (args.clientConfig as { url: string }).url;
      return 1;
    });
    host.handle(
      'plugin:http|fetch_send',
      () =>
        new Promise((resolve) =>
          get(url, (res) => {
            answer = res;
            body = res[Symbol.asyncIterator]();
            resolve({ status: res.statusCode, statusText: '', url, headers: [], rid: 1 });
          }),
        ),
    );
    host.handle('plugin:http|fetch_read_body', async () => {
      const piece = await body!.next();
      return piece.done
        ? { data: '', done: true }
        : { data: piece.value.toString('base64'), done: false };
    });
    host.handle('plugin:http|fetch_cancel_body', () => void answer?.destroy());
    (window as { __TAMBLEWICK_HOST__?: unknown }).__TAMBLEWICK_HOST__ = host;
  });
  afterEach(() => {
    delete (window as { __TAMBLEWICK_HOST__?: unknown }).__TAMBLEWICK_HOST__;
  });

  it('stops reading past the limit, answers no version and caches nothing', async () => {
    sent = 0;
    expect(await getLatestFirmwareVersion('ep-133', true)).toBeNull();
    await closed;
    // What the service got out before it saw the hang-up: the limit and what sat in buffers.
    expect(sent).toBeLessThan(MAX_FIRMWARE_PAGE_BYTES + 16 * 1024 * 1024);
    expect(getSessionLogEntries().map((e) => e.message)).toContain(
      `[Firmware] Download page is longer than ${MAX_FIRMWARE_PAGE_BYTES} bytes: not read further`,
    );
    expect(localStorage.getItem('tamblewick_firmware_v3_ep-133')).toBeNull();
    // A page within the limit is read as before.
    expect(await getLatestFirmwareVersion('ep-40', true)).toBe('2.1');
  });
});
