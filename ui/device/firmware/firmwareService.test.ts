import { createServer, type Server } from 'node:http';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFakeHost, FAKE_HOST_VERSION } from '../../host';
import { getSessionLogEntries } from '../../core/diagnostics/sessionLog';
import {
  checkFirmwareUpdate,
  compareVersionTriples,
  FIRMWARE_CACHE_PREFIX,
  firmwareDeviceType,
  getLatestFirmwareVersion,
  isNewerFirmware,
} from './firmwareService';
import { parseFirmwareVersion } from './firmwarePage';
import { FIRMWARE_SITE_KEY } from './firmwareSettings';

const fixture = (name: string) => readFileSync(join(__dirname, 'fixtures', name), 'utf8');

describe('reading the version from a download page', () => {
  it.each([
    ['ep-133.html', '1.3.2'],
    ['ep-40.html', '2.0'],
    ['ep-1320.html', null],
  ])('%s gives %s, ignoring scripts and styles', (file, version) => {
    expect(parseFirmwareVersion(fixture(file))).toBe(version);
  });

  it.each([
    ['Firmware 1.3.2 2025.08.14', '1.3.2'],
    ['Version 2.0 released', '2.0'],
    ['2025.08.14', null],
    ['build 1000.2 then 4.5.6', '4.5.6'],
    ['<b>1.2</b><i>2024.01.02</i>', '1.2'],
    ['nothing here', null],
  ])('%s -> %s', (text, version) => {
    expect(parseFirmwareVersion(text)).toBe(version);
  });
});

describe('comparing versions', () => {
  it.each([
    ['1.2.0', '1.10', true],
    ['1.2', '1.2.0', false],
    ['1.2.3', '1000.1', false],
    ['1.2.3b', '9.0', false],
    ['1.3.2', '1.3.1', false],
    ['', '1.0', false],
  ])('current %s, latest %s: update %s', (current, latest, expected) => {
    expect(isNewerFirmware(current, latest)).toBe(expected);
  });

  it('compares the first three parts numerically, missing parts as 0', () => {
    expect(compareVersionTriples('1.10', '1.9')).toBeGreaterThan(0);
    expect(compareVersionTriples('2', '2.0.0')).toBe(0);
    expect(compareVersionTriples('1.x.3', '1.0.4')).toBeLessThan(0);
  });

  it.each([
    ['EP-133 K.O. II', 'ep-133'],
    ['EP-1320 Medieval', 'ep-1320'],
    ['ep40', 'ep-40'],
    ['OP-1', null],
  ])('%s is device type %s', (product, type) => {
    expect(firmwareDeviceType(product)).toBe(type);
  });
});

describe('checking against the maker site', () => {
  let server: Server;
  const hits: string[] = [];
  let pageStatus = 200;

  beforeAll(async () => {
    server = createServer((req, res) => {
      if (req.method === 'GET') hits.push(req.url ?? '');
      const type = (req.url ?? '').split('/').pop() ?? '';
      const headers = {
        'content-type': 'text/html',
        'access-control-allow-origin': '*',
        'access-control-allow-headers': '*',
      };
      if (req.method === 'OPTIONS') return void res.writeHead(204, headers).end();
      res.writeHead(pageStatus, headers).end(pageStatus === 200 ? fixture(`${type}.html`) : 'gone');
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', () => resolve()));
  });
  afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

  beforeEach(() => {
    const address = server.address();
    const port = typeof address === 'object' && address ? address.port : 0;
    localStorage.clear();
    localStorage.setItem(FIRMWARE_SITE_KEY, `http://127.0.0.1:${port}`);
    hits.length = 0;
    pageStatus = 200;
    vi.restoreAllMocks();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });

  it('finds an update and reads the page at most once a day', async () => {
    expect(await checkFirmwareUpdate('EP-133 K.O. II', '1.2.0')).toEqual({
      updateAvailable: true,
      latestVersion: '1.3.2',
      deviceType: 'ep-133',
    });
    expect(hits).toEqual(['/downloads/ep-133']);
    expect(await checkFirmwareUpdate('EP-133', '1.3.2')).toMatchObject({
      updateAvailable: false,
      latestVersion: '1.3.2',
    });
    expect(hits).toHaveLength(1);
    expect(getSessionLogEntries().map((e) => e.message)).toContain(
      '[Firmware] Cache hit: deviceType=ep-133, version=1.3.2',
    );
  });

  it('uses a cache entry 23 hours old and refreshes one 25 hours old', async () => {
    const write = (version: string, hoursAgo: number) =>
      localStorage.setItem(
        `${FIRMWARE_CACHE_PREFIX}ep-40`,
        JSON.stringify({ version, timestamp: Date.now() - hoursAgo * 3_600_000 }),
      );
    write('1.9', 23);
    expect(await getLatestFirmwareVersion('ep-40')).toBe('1.9');
    expect(hits).toEqual([]);
    write('1.9', 25);
    expect(await getLatestFirmwareVersion('ep-40')).toBe('2.0');
    expect(hits).toEqual(['/downloads/ep-40']);
    expect(JSON.parse(localStorage.getItem(`${FIRMWARE_CACHE_PREFIX}ep-40`)!).version).toBe('2.0');
  });

  it('ends without an update on a failing page, an unparseable page or an unknown product', async () => {
    pageStatus = 503;
    expect(await checkFirmwareUpdate('EP-40', '1.0.0')).toEqual({
      updateAvailable: false,
      latestVersion: null,
      deviceType: 'ep-40',
    });
    expect(getSessionLogEntries().map((e) => e.message)).toContain(
      '[Firmware] HTTP fetch failed: status=503',
    );
    pageStatus = 200;
    expect(await checkFirmwareUpdate('EP-1320', '1.0.0')).toMatchObject({
      latestVersion: null,
      updateAvailable: false,
    });
    expect(localStorage.getItem(`${FIRMWARE_CACHE_PREFIX}ep-1320`)).toBeNull();
    hits.length = 0;
    expect(await checkFirmwareUpdate('OP-1', '1.0.0')).toBeNull();
    expect(hits).toEqual([]);
  });

  it('asks nothing and logs no error when no maker site is set', async () => {
    localStorage.removeItem(FIRMWARE_SITE_KEY);
    const fetchSpy = vi.spyOn(globalThis, 'fetch');
    const errors = vi.spyOn(console, 'error');
    expect(await checkFirmwareUpdate('EP-133', '1.0.0')).toBeNull();
    expect(hits).toEqual([]);
    expect(fetchSpy).not.toHaveBeenCalled();
    expect(errors).not.toHaveBeenCalled();
    const log = getSessionLogEntries();
    expect(log.filter((e) => e.level === 'error')).toEqual([]);
    expect(log.map((e) => e.message)).toContain(
      '[Firmware] Firmware checks are not set up in this build',
    );
  });

  it('treats an unreadable cache entry as a miss', async () => {
    localStorage.setItem(`${FIRMWARE_CACHE_PREFIX}ep-133`, '{bad');
    expect(await getLatestFirmwareVersion('ep-133')).toBe('1.3.2');
    expect(hits).toHaveLength(1);
  });
});

describe('inside the desktop program', () => {
  afterEach(() => {
    delete (window as { __TAMBLEWICK_HOST__?: unknown }).__TAMBLEWICK_HOST__;
  });

  it('reads the page through the host HTTP service with the program and platform in the user agent', async () => {
    localStorage.clear();
    const host = createFakeHost();
    const page = new TextEncoder().encode('<p>Firmware 1.4.0 2026.01.02</p>');
    const pieces = [
      { data: btoa(String.fromCharCode(...page.slice(0, 10))), done: false },
      { data: btoa(String.fromCharCode(...page.slice(10))), done: false },
      { data: '', done: true },
    ];
    let config: { url: string; headers: [string, string][] } | null = null;
    host.handle('plugin:os|platform', () => 'linux');
    host.handle('plugin:http|fetch', (args) => {
      config = args.clientConfig as typeof config;
      return 7;
    });
    host.handle('plugin:http|fetch_send', () => ({
      status: 200,
      statusText: 'OK',
      url: '',
      headers: [],
      rid: 7,
    }));
    host.handle('plugin:http|fetch_read_body', () => pieces.shift());
    (window as { __TAMBLEWICK_HOST__?: unknown }).__TAMBLEWICK_HOST__ = host;
    expect(await getLatestFirmwareVersion('ep-1320')).toBe('1.4.0');
    expect(config!.url).toMatch(/\/downloads\/ep-1320$/);
    expect(Object.fromEntries(config!.headers)).toEqual({
      'User-Agent': `Tamblewick/${FAKE_HOST_VERSION} (TamblewickHost/linux; firmware-check) +https://tamblewick.app`,
      Accept: 'text/html',
    });
  });
});
