// The update service's answer checked for what it means: only a newer version is offered,
// a downgrade marked critical never locks the dialog, and a download's address, size and
// digest, and the service's message, are checked before anything shows them.
import { createHash } from 'node:crypto';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { MantineProvider } from '@mantine/core';
import type { ReactNode } from 'react';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { ENDPOINT_OVERRIDE_PREFIX } from '../../core/outside/serviceEndpoints';
import { SERVICE_TEXT_LIMIT } from '../../core/outside/outsideText';
import { ContextualHelpProvider } from '../../core/widgets/ContextualHelp';
import { UpdateDialog } from './UpdateDialog';
import { browserUpdateHost } from './updateHost';
import {
  checkForUpdates,
  InvalidUpdateAnswerError,
  isNewerThanRunning,
  setUpdateHostForTests,
  shouldShowUpdate,
  UPDATE_CACHE_KEY,
} from './updateService';
import type { UpdateInfo } from './updateTypes';

// A hostile loopback update service: each test sets the answer it sends.
let server: Server;
let origin = '';
let answer: unknown = {};
const sha = createHash('sha256').update('installer').digest('hex');

beforeAll(async () => {
  server = createServer((req, res) => {
    res.setHeader('Access-Control-Allow-Origin', '*');
    res.setHeader('Access-Control-Allow-Headers', '*');
    if (req.method === 'OPTIONS') return void res.writeHead(204).end();
    res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(answer));
  });
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});
afterAll(() => new Promise<void>((r) => server.close(() => r())));

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem(ENDPOINT_OVERRIDE_PREFIX + 'downloadOrigin', origin);
  setUpdateHostForTests({
    appVersion: async () => '1.6.0',
    platform: async () => 'windows',
    arch: async () => 'x86_64',
    downloadDir: async () => 'C:/Users/u/Downloads',
    download: browserUpdateHost.download,
    writeFile: async () => undefined,
    openPath: async () => undefined,
  });
});
afterEach(cleanup);

const show = (ui: ReactNode) =>
  render(
    <MantineProvider>
      <ContextualHelpProvider>{ui}</ContextualHelpProvider>
    </MantineProvider>,
  );

const download = (over: Record<string, unknown> = {}) => ({
  url: 'https://downloads.example/Tamblewick-setup.exe',
  size: 1000,
  sha256: sha,
  ...over,
});
const offer = (over: Record<string, unknown> = {}) => ({
  updateAvailable: true,
  latestVersion: '1.7.0',
  currentVersion: '1.6.0',
  severity: 'recommended',
  downloads: { win32: { x64: download() } },
  ...over,
});

describe('which version is offered', () => {
  it.each([
    ['the running version', '1.6.0', 'recommended', false],
    ['the running version, critical', '1.6.0', 'critical', false],
    ['an older version, critical', '0.0.1', 'critical', false],
    ['an older minor version', '1.5.9', 'recommended', false],
    ['a newer patch', '1.6.1', 'recommended', true],
    ['a newer version, critical', '2.0.0', 'critical', true],
  ])('%s (%s, %s) offered: %s', async (_name, latestVersion, severity, offered) => {
    answer = offer({ latestVersion, severity });
    const info = await checkForUpdates(true);
    expect(shouldShowUpdate(info, Date.now(), '1.6.0')).toBe(offered);
    expect(isNewerThanRunning(info, '1.6.0')).toBe(offered);
  });

  it('a downgrade marked critical gives a dialog that closes like any other', async () => {
    const closed: string[] = [];
    const info = offer({ latestVersion: '0.0.1', severity: 'critical' }) as UpdateInfo;
    show(<UpdateDialog opened onClose={() => closed.push('closed')} updateInfo={info} />);
    await screen.findByText('Version 0.0.1');
    expect(screen.queryByText(/critical security fixes/)).toBeNull();
    expect(screen.queryByText(/Critical updates cannot be dismissed/)).toBeNull();
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    await waitFor(() => expect(closed).toEqual(['closed']));
  });

  it('a newer critical update still cannot be dismissed', async () => {
    const closed: string[] = [];
    const info = offer({ latestVersion: '9.0.0', severity: 'critical' }) as UpdateInfo;
    show(<UpdateDialog opened onClose={() => closed.push('closed')} updateInfo={info} />);
    await screen.findByText(/Critical updates cannot be dismissed/);
    expect(screen.queryByRole('button', { name: /close/i })).toBeNull();
  });
});

describe('what an answer holds', () => {
  it.each([
    ['a size of -5', download({ size: -5 }), 'field "size" holds the number -5'],
    ['a size of 1e308', download({ size: 1e308 }), 'field "size" holds the number 1e+308'],
    ['a size of 2.5', download({ size: 2.5 }), 'field "size" holds the number 2.5'],
    [
      'a javascript: address',
      download({ url: 'javascript:alert(1)' }),
      'field "url" holds the text "javascript:alert(1)" where an http or https address belongs',
    ],
    ['a file: address', download({ url: 'file:///etc/passwd' }), 'field "url"'],
    ['a short digest', download({ sha256: 'abc' }), 'field "sha256" holds the text "abc"'],
  ])('refuses a download with %s, naming the field', async (_name, d, named) => {
    answer = offer({ downloads: { win32: { x64: d } } });
    const error = await checkForUpdates(true).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(InvalidUpdateAnswerError);
    const damage = (error as InvalidUpdateAnswerError).damage.message;
    expect(error).toHaveProperty('message', 'Invalid update API response');
    expect(damage).toContain('entry downloads.win32.x64');
    expect(damage).toContain(named);
    // Our words only, never the schema library's.
    expect(damage).not.toMatch(/Too big|Too small|Invalid input|expected/);
    expect(localStorage.getItem(UPDATE_CACHE_KEY)).toBeNull();
  });

  it('refuses release notes that are not a web address', async () => {
    answer = offer({ releaseNotes: 'javascript:alert(1)' });
    await expect(checkForUpdates(true)).rejects.toBeInstanceOf(InvalidUpdateAnswerError);
  });

  it('cuts a 5,000-character message, and the dialog shows the cut text', async () => {
    answer = offer({ message: 'Important. '.repeat(455) });
    const info = await checkForUpdates(true);
    expect(Array.from(info.message ?? '').length).toBeLessThanOrEqual(SERVICE_TEXT_LIMIT);
    expect(info.message?.endsWith('…')).toBe(true);
    show(<UpdateDialog opened onClose={() => undefined} updateInfo={info} />);
    const shown = await screen.findByText(/^Important\./);
    expect(shown.textContent!.length).toBeLessThanOrEqual(SERVICE_TEXT_LIMIT);
  });

  it('a cached answer that no longer fits is read as no answer', async () => {
    localStorage.setItem(
      UPDATE_CACHE_KEY,
      JSON.stringify({
        data: offer({ downloads: { win32: { x64: download({ size: -5 }) } } }),
        timestamp: Date.now(),
      }),
    );
    answer = offer({ latestVersion: '1.8.0' });
    expect((await checkForUpdates()).latestVersion).toBe('1.8.0');
  });
});
