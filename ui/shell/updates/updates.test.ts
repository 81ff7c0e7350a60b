import { createHash } from 'node:crypto';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { ENDPOINT_OVERRIDE_PREFIX } from '../../core/outside/serviceEndpoints';
import {
  checkForUpdates,
  DISMISSED_UPDATE_KEY,
  downloadUpdate,
  getPlatformDownload,
  installerFileName,
  setUpdateHostForTests,
  getLastUpdateCheckTime,
  isUpdateServiceConfigured,
  shouldShowUpdate,
  showInstaller,
  UpdatesNotSetUpError,
} from './updateService';
import { clearSessionLogForTests, getSessionLogEntries } from '../../core/diagnostics/sessionLog';
import { browserUpdateHost } from './updateHost';
import type { UpdateInfo } from './updateTypes';
import { compareVersions } from './versions';
import { fetchChangelog, hasNewVersionSinceSeen, formatBytes } from './whatsNew';

// A loopback update service: the answer of each test is set in `answer`.
let server: Server;
let origin = '';
let answer: { status: number; body: unknown } = { status: 200, body: {} };
let requests: string[] = [];
const installer = new TextEncoder().encode('installer bytes');
const installerSha = createHash('sha256').update(installer).digest('hex');

beforeAll(async () => {
  server = createServer((req, res) => {
    res.setHeader('Access-Control-Allow-Origin', '*');
    res.setHeader('Access-Control-Allow-Headers', '*');
    if (req.method === 'OPTIONS') {
      res.writeHead(204).end();
      return;
    }
    requests.push(req.url ?? '');
    if (req.url?.startsWith('/files/')) {
      res.writeHead(200).end(Buffer.from(installer));
      return;
    }
    res.writeHead(answer.status, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify(answer.body));
  });
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});
afterAll(() => new Promise<void>((r) => server.close(() => r())));

const written: [string, Uint8Array][] = [];
beforeEach(() => {
  localStorage.clear();
  localStorage.setItem(ENDPOINT_OVERRIDE_PREFIX + 'downloadOrigin', origin);
  localStorage.setItem(ENDPOINT_OVERRIDE_PREFIX + 'productOrigin', origin);
  requests = [];
  written.length = 0;
  setUpdateHostForTests({
    appVersion: async () => '1.6.0',
    platform: async () => 'windows',
    arch: async () => 'x86_64',
    downloadDir: async () => 'C:/Users/u/Downloads',
    download: browserUpdateHost.download,
    writeFile: async (p, b) => void written.push([p, b]),
    openPath: async () => undefined,
  });
});

const info = (over: Partial<UpdateInfo>): UpdateInfo => ({
  updateAvailable: true,
  latestVersion: '1.7.0',
  currentVersion: '1.6.0',
  ...over,
});

describe('update check against the service', () => {
  it('sends version, platform and architecture and caches for five minutes', async () => {
    answer = { status: 200, body: info({ severity: 'recommended' }) };
    const first = await checkForUpdates(true);
    expect(first.latestVersion).toBe('1.7.0');
    expect(requests).toEqual([
      '/api/updates/tamblewick?current_version=1.6.0&platform=windows&arch=x86_64',
    ]);
    await checkForUpdates();
    expect(requests).toHaveLength(1);
    await checkForUpdates(true);
    expect(requests).toHaveLength(2);
  });

  it.each([
    [{ status: 503, body: {} }, 'Update check failed: 503'],
    [
      { status: 200, body: { ...info({}), updateAvailable: 'true' } },
      'Invalid update API response',
    ],
    [{ status: 200, body: { ...info({}), latestVersion: '' } }, 'Invalid update API response'],
    [
      { status: 200, body: { ...info({}), latestVersion: '1.7.0/../../x' } },
      'Invalid update API response',
    ],
  ])('refuses %j', async (reply, message) => {
    answer = reply;
    await expect(checkForUpdates(true)).rejects.toThrow(message);
  });

  it('without a configured service asks nobody and logs no error', async () => {
    localStorage.removeItem(ENDPOINT_OVERRIDE_PREFIX + 'downloadOrigin');
    clearSessionLogForTests();
    expect(isUpdateServiceConfigured()).toBe(false);
    await expect(checkForUpdates(true)).rejects.toBeInstanceOf(UpdatesNotSetUpError);
    await expect(checkForUpdates(true)).rejects.toThrow(
      'Update checks are not set up in this build',
    );
    expect(requests).toEqual([]);
    expect(getSessionLogEntries().filter((e) => e.level === 'error')).toEqual([]);
    expect(getLastUpdateCheckTime()).toBeNull();
  });
});

describe('severity and dismissal', () => {
  const day = 86_400_000;
  const now = Date.now();
  it.each([
    [
      'critical, dismissed yesterday',
      info({ severity: 'critical' }),
      { version: '1.7.0', ago: day },
      true,
    ],
    ['recommended, never dismissed', info({ severity: 'recommended' }), null, true],
    [
      'recommended, dismissed yesterday',
      info({ severity: 'recommended' }),
      { version: '1.7.0', ago: day },
      false,
    ],
    [
      'recommended, dismissed 8 days ago',
      info({ severity: 'recommended' }),
      { version: '1.7.0', ago: 8 * day },
      true,
    ],
    [
      'recommended, older version dismissed',
      info({ severity: 'recommended' }),
      { version: '1.6.5', ago: day },
      true,
    ],
    ['optional', info({}), null, false],
    ['unknown severity', info({ severity: 'urgent' }), null, false],
    ['no update', info({ updateAvailable: false, severity: 'critical' }), null, false],
  ])('%s', async (_name, reply, dismissed, shown) => {
    answer = { status: 200, body: reply };
    const got = await checkForUpdates(true);
    if (dismissed) {
      localStorage.setItem(
        DISMISSED_UPDATE_KEY,
        JSON.stringify({ version: dismissed.version, timestamp: now - dismissed.ago }),
      );
    }
    expect(shouldShowUpdate(got, now)).toBe(shown);
  });

  it('a broken dismissal record is ignored', () => {
    localStorage.setItem(DISMISSED_UPDATE_KEY, '{nope');
    expect(shouldShowUpdate(info({ severity: 'recommended' }))).toBe(true);
  });

  it('finds the win32/x64 download, and none for other platforms', async () => {
    const d = { url: `${origin}/files/setup.exe`, size: 1, sha256: installerSha };
    expect(await getPlatformDownload(info({ downloads: { win32: { x64: d } } }))).toEqual(d);
    expect(await getPlatformDownload(info({ downloads: { darwin: { arm64: d } } }))).toBeNull();
  });
});

describe('download', () => {
  it('saves under our own name after the digest matches in any letter case', async () => {
    const progress: number[] = [];
    const r = await downloadUpdate(
      { url: `${origin}/files/Evil%20Name.EXE?x=1`, size: 0, sha256: installerSha.toUpperCase() },
      '1.7.0',
      (p) => progress.push(p.totalBytes),
    );
    expect(r).toEqual({
      success: true,
      filePath: 'C:/Users/u/Downloads/Tamblewick-1.7.0.exe',
      verified: true,
    });
    expect(progress).toEqual([installer.length]);
    expect(written).toHaveLength(1);
  });

  it('writes nothing when one byte of the digest differs', async () => {
    const wrong = (installerSha[0] === 'a' ? 'b' : 'a') + installerSha.slice(1);
    const r = await downloadUpdate(
      { url: `${origin}/files/s.exe`, size: installer.length, sha256: wrong },
      '1.7.0',
    );
    expect(r.success).toBe(false);
    expect(r.error).toMatch(/verification failed/);
    expect(written).toEqual([]);
  });

  it.each([
    ['../../evil', 'https://x.test/a.exe'],
    ['1.7', 'https://x.test/a.exe'],
    ['1.7.0', 'https://x.test/a.bat'],
    ['1.7.0', 'https://x.test/noextension'],
  ])('refuses version %s from %s', (version, url) => {
    expect(() => installerFileName(version, url)).toThrow();
  });
});

describe('versions and what is new', () => {
  it.each([
    ['1.10.0', '1.9.9', 1],
    ['1.6', '1.6.0', 0],
    ['1.6.0', '1.7.0', -1],
    ['2.x.1', '2.0.1', 0],
  ])('%s vs %s', (a, b, sign) => expect(Math.sign(compareVersions(a, b))).toBe(sign));

  it('a first run records the running version and shows no news', () => {
    expect(hasNewVersionSinceSeen()).toBe(false);
    expect(hasNewVersionSinceSeen()).toBe(false);
    localStorage.setItem('tamblewick_whats_new_seen', '1.5.0');
    expect(hasNewVersionSinceSeen()).toBe(true);
  });

  it('keeps only entries newer than the last seen, and an unreachable log is empty', async () => {
    answer = {
      status: 200,
      body: [
        { version: '1.7.0', date: 'x', changes: [] },
        { version: '1.6.0', date: 'y', changes: [] },
        { version: '1.5.2', date: 'z', changes: [] },
      ],
    };
    expect((await fetchChangelog('1.5.9')).map((e) => e.version)).toEqual(['1.7.0', '1.6.0']);
    expect(await fetchChangelog(null)).toHaveLength(3);
    answer = { status: 500, body: {} };
    expect(await fetchChangelog('1.0.0')).toEqual([]);
  });

  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [5 * 1024 ** 3, '5 GB'],
  ])('%d bytes read %s', (n, text) => expect(formatBytes(n)).toBe(text));
});

describe('the downloaded installer', () => {
  // The host never has the system run a program: the user is shown the folder that holds it.
  it.each([
    ['C:/Users/u/Downloads/Tamblewick-1.7.0.exe', 'C:/Users/u/Downloads'],
    ['C:\\Users\\u\\Downloads\\Tamblewick-1.7.0.msi', 'C:\\Users\\u\\Downloads'],
    ['/home/u/Downloads/Tamblewick-1.7.0.AppImage', '/home/u/Downloads'],
  ])('%s is shown in %s', async (installer, folder) => {
    const opened: string[] = [];
    setUpdateHostForTests({
      appVersion: async () => '1.6.0',
      platform: async () => 'windows',
      arch: async () => 'x86_64',
      downloadDir: async () => folder,
      download: browserUpdateHost.download,
      writeFile: async () => undefined,
      openPath: async (p) => void opened.push(p),
    });
    await showInstaller(installer);
    expect(opened).toEqual([folder]);
  });
});
