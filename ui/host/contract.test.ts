import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { HOST_EVENTS, SERVICE_COMMANDS, SHELL_COMMANDS } from './contract';
import { HOST_ERROR_KINDS } from './hostError';
import { base64ToBytes, bytesToBase64 } from './base64';
import { byteAnswerOf } from './hostBytes';
import { createFakeHost, type FakeHost } from './fakeHost';
import { hostFetch } from './http';
import * as hostFs from './fs';
import { loadStore } from './store';
import { readFileBytes } from './shell';
import { setFallbackHost } from './bridge';

const contract = readFileSync(resolve(__dirname, '../../docs/host-contract.md'), 'utf8');
const commandSource = readFileSync(resolve(__dirname, '../../host/src/command.cpp'), 'utf8');

// The names the program gives its error kinds on the page: the texts `error_kind_name` returns.
function nativeErrorKindNames(): string[] {
  const start = commandSource.indexOf('std::string_view error_kind_name(');
  const body = commandSource.slice(start, commandSource.indexOf('\n}\n', start));
  return [...body.matchAll(/case ErrorKind::\w+:\s*return "([^"]+)";/g)].map((m) => m[1]);
}

// The names the document writes in backticks inside a section (the tables and lists).
function section(title: string): string {
  const start = contract.indexOf(`### ${title}`);
  const next = contract.indexOf('\n### ', start + 1);
  return contract.slice(start, next === -1 ? undefined : next);
}

describe('the typed client and the written contract', () => {
  it('name the same program commands and events', () => {
    for (const name of SHELL_COMMANDS) expect(contract, name).toContain(`\`${name}\``);
    for (const name of HOST_EVENTS) expect(contract, name).toContain(`\`${name}\``);
  });

  it('know the same error kinds, each written in the contract', () => {
    // A kind only the program knows would reach the page as 'failed', and the page would not
    // tell it apart; one only the page knows is never answered.
    const native = nativeErrorKindNames();
    expect(native.length).toBeGreaterThan(0);
    expect([...native].sort()).toEqual([...HOST_ERROR_KINDS].sort());
    const rules = contract.slice(
      contract.indexOf('## Rules'),
      contract.indexOf('\n## ', 1 + contract.indexOf('## Rules')),
    );
    for (const kind of HOST_ERROR_KINDS) expect(rules, kind).toContain(`\`${kind}\``);
  });

  it('name the same commands of every service', () => {
    for (const [service, commands] of Object.entries(SERVICE_COMMANDS)) {
      const text = service === 'resources' ? contract : section(service);
      expect(text.length, service).toBeGreaterThan(0);
      for (const command of commands)
        expect(text, `${service}|${command}`).toMatch(new RegExp(`\\b${command}\\b`));
    }
  });
});

describe('typed wrappers over a fake host', () => {
  let host: FakeHost;
  afterEach(() => setFallbackHost(null));

  function install() {
    host = createFakeHost();
    setFallbackHost(host);
    return host;
  }

  it('write file bytes as Base64, read them as fetched bytes, and cap pieces at 4 MiB', async () => {
    install();
    const written: string[] = [];
    host.handle('plugin:fs|open', () => 7);
    host.handle('plugin:fs|write', (args) => {
      written.push(args.data as string);
      return base64ToBytes(args.data as string).length;
    });
    host.handle('plugin:fs|read', () => byteAnswerOf(new Uint8Array([0, 255, 128])));
    host.handle('plugin:resources|close', () => null);
    const file = await hostFs.open('/x', { write: true });
    const big = new Uint8Array(5 * 1024 * 1024).fill(1);
    expect(await file.write(big)).toBe(4 * 1024 * 1024);
    expect(Array.from(await file.read(10 * 1024 * 1024))).toEqual([0, 255, 128]);
    expect(host.calls.find((c) => c.name === 'plugin:fs|read')?.args.len).toBe(4 * 1024 * 1024);
    await file.close();
    expect(host.calls.at(-1)).toEqual({ name: 'plugin:resources|close', args: { rid: 7 } });
  });

  it('reads raw file bytes fetched from their byte answer, every byte value intact', async () => {
    install();
    const every = Uint8Array.from({ length: 256 }, (_, i) => i);
    host.handle('read_file_bytes', (args) => {
      expect(args).toEqual({ path: '/data/all.bin' });
      return byteAnswerOf(every);
    });
    expect(await readFileBytes('/data/all.bin')).toEqual(Array.from(every));
  });

  it('reads store values, telling a stored null from a missing key', async () => {
    install();
    const data = new Map<string, unknown>([['nothing', null]]);
    host.handle('plugin:store|load', () => 3);
    host.handle('plugin:store|get', (args) => {
      const key = args.key as string;
      return [data.has(key) ? data.get(key) : null, data.has(key)];
    });
    const store = await loadStore('preferences.dat');
    await expect(store.get('nothing')).resolves.toBeNull();
    await expect(store.get('missing')).resolves.toBeUndefined();
  });

  it('fetches through prepare, send and body pieces', async () => {
    install();
    const pieces = [
      { data: bytesToBase64(new Uint8Array([1, 2])), done: false },
      { data: '', done: true },
    ];
    host.handle('plugin:http|fetch', (args) => {
      expect((args.clientConfig as { url: string }).url).toBe('http://localhost:4321/x');
      return 5;
    });
    host.handle('plugin:http|fetch_send', () => ({
      status: 200,
      statusText: 'OK',
      url: 'u',
      headers: [],
      rid: 5,
    }));
    host.handle('plugin:http|fetch_read_body', () => pieces.shift());
    const response = await hostFetch({ url: 'http://localhost:4321/x' });
    expect(response.status).toBe(200);
    expect(Array.from(await response.bytes())).toEqual([1, 2]);
  });
});
