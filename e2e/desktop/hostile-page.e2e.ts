// A page that turns against its host: the real program refuses what would reach outside
// its files, pin or crash it, or smuggle requests, and a kill in the middle of a write
// leaves the old file whole.
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  symlinkSync,
  truncateSync,
  writeFileSync,
} from 'node:fs';
import { createServer, type Server, type Socket } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { invokeInPage, launchDesktop, programPid, type DesktopSession } from '../support/desktop';
import { until } from '../support/pageActions';

type PageWindow = Window & {
  __TAMBLEWICK_HOST__: {
    invoke(name: string, args?: object): Promise<unknown>;
  };
};

function residentKiB(pid: number): number {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmRSS:\s+(\d+)/m);
  return Number(line?.[1] ?? 0);
}

async function refusal(promise: Promise<unknown>): Promise<string> {
  try {
    const value = await promise;
    return `answered ${JSON.stringify(value).slice(0, 200)}`;
  } catch (error) {
    return String(error);
  }
}

describe('a hostile page in the real program', () => {
  let app: DesktopSession;
  let appData: string;
  // The system's browser, as the program finds it (xdg-open first on the path): a script
  // that writes down what it was handed.
  const tools = mkdtempSync(join(tmpdir(), 'tw-hostile-tools-'));
  const browserLog = join(tools, 'browser.log');
  beforeAll(async () => {
    writeFileSync(join(tools, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${browserLog}'\n`, {
      mode: 0o755,
    });
    app = await launchDesktop({ env: { PATH: `${tools}:${process.env.PATH ?? ''}` } });
    appData = (await invokeInPage<string>(app.page, 'plugin:path|resolve_directory', {
      directory: 'appData',
    })) as string;
    mkdirSync(appData, { recursive: true });
  }, 120_000);
  afterAll(async () => {
    await app?.stop();
    rmSync(tools, { recursive: true, force: true });
  });

  it('cannot read outside the scope through a link and ..', async () => {
    const outside = join(app.home.root, 'outside');
    mkdirSync(join(outside, 'inner'), { recursive: true });
    writeFileSync(join(outside, 'secret'), 'top secret');
    symlinkSync(join(outside, 'inner'), join(appData, 'link-out'));
    const path = join(appData, 'link-out', '..', 'secret');
    for (const command of ['read_file_bytes', 'plugin:fs|read_file']) {
      const answer = await refusal(invokeInPage(app.page, command, { path }));
      expect(answer, command).toContain('No such file or directory');
    }
  });

  // The refusal comes from the path check, before any walk: a walk of /sys/class would
  // not end within the test's limit.
  it('answers a walk of /sys/class at once, with a refusal', async () => {
    const answer = await refusal(
      invokeInPage(app.page, 'get_audio_files_from_paths', {
        paths: ['/sys/class'],
      }),
    );
    expect(answer).toBe('forbidden path: /sys/class');
  });

  it('refuses an argument nested a million deep and keeps answering', async () => {
    const answer = await app.page.evaluate(async () => {
      const host = (window as unknown as PageWindow).__TAMBLEWICK_HOST__;
      const depth = 1_000_000;
      const raw = `{"rid":1,"key":"k","value":${'['.repeat(depth)}${']'.repeat(depth)}}`;
      // The page's own serialiser cannot nest that deep: hand the text to the channel
      // as it is, for this one call.
      const original = JSON.stringify;
      JSON.stringify = (() => {
        JSON.stringify = original;
        return raw;
      }) as unknown as typeof JSON.stringify;
      try {
        await host.invoke('plugin:store|set', {});
        return 'answered';
      } catch (error) {
        const { kind, message } = error as { kind: string; message: string };
        return `${kind}: ${message}`;
      } finally {
        JSON.stringify = original;
      }
    });
    expect(answer).toBe(
      'malformed: invalid args for command `plugin:store|set`: nested deeper than 256 levels',
    );
    expect(await invokeInPage(app.page, 'plugin:app|name')).toBe('Tamblewick');
  }, 60_000);

  it('refuses a 64 MiB read as numbers without a memory rise', async () => {
    const path = join(appData, 'sparse.bin');
    writeFileSync(path, '');
    truncateSync(path, 64 * 1024 * 1024);
    const pid = programPid(app.process.pid!);
    const before = residentKiB(pid);
    const answer = await refusal(invokeInPage(app.page, 'read_file_bytes', { path }));
    expect(answer).toMatch(/^Failed to read file '.*sparse\.bin': File too large/);
    expect(residentKiB(pid) - before).toBeLessThan(64 * 1024);
  });

  it('refuses a method that smuggles a second request; the server sees only the real one', async () => {
    const requests: string[] = [];
    const sockets: Socket[] = [];
    let buffered = '';
    const server: Server = createServer((socket) => {
      sockets.push(socket);
      socket.on('data', (data) => {
        buffered += data.toString('latin1');
        for (let end = buffered.indexOf('\r\n\r\n'); end >= 0; end = buffered.indexOf('\r\n\r\n')) {
          requests.push(buffered.slice(0, buffered.indexOf('\r\n')));
          buffered = buffered.slice(end + 4);
          socket.write('HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok');
        }
      });
    });
    // The port is the sharing service's development origin, the one loopback origin in
    // the HTTP scope; another test may hold it for a moment.
    await new Promise<void>((resolve, reject) => {
      let retries = 120; // every 250 ms: half a minute on an idle machine
      server.on('error', (error: NodeJS.ErrnoException) => {
        if (error.code !== 'EADDRINUSE' || --retries < 0) return reject(error);
        setTimeout(() => server.listen(4321, '127.0.0.1'), 250);
      });
      server.listen(4321, '127.0.0.1', resolve);
    });
    try {
      const smuggled = await refusal(
        invokeInPage(app.page, 'plugin:http|fetch', {
          clientConfig: {
            url: 'http://localhost:4321/x',
            method: 'GET /x HTTP/1.1\r\nHost: other\r\n\r\nGET',
            headers: [],
          },
        }),
      );
      expect(smuggled).toContain('method is not an HTTP token');
      const rid = await invokeInPage<number>(app.page, 'plugin:http|fetch', {
        clientConfig: {
          url: 'http://localhost:4321/real',
          method: 'GET',
          headers: [],
        },
      });
      const { status } = await invokeInPage<{ status: number }>(
        app.page,
        'plugin:http|fetch_send',
        { rid },
      );
      expect(status).toBe(200);
      expect(requests).toEqual(['GET /real HTTP/1.1']);
    } finally {
      // The program keeps its connection open for the next request.
      for (const socket of sockets) socket.destroy();
      await new Promise((resolve) => server.close(resolve));
    }
  }, 60_000);

  // Last: the program does not survive it.
  // The page sends the window to a web origin: the window stays on the program's pages, the
  // foreign server is never asked, and the system's browser is handed the link instead (a
  // stand-in for xdg-open records it: the signal that the navigation was decided).
  it('keeps the window on its own pages and hands web links to the system browser', async () => {
    let requests = 0;
    const server = createServer((socket: Socket) => {
      requests++;
      socket.destroy();
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    const { port } = server.address() as { port: number };
    try {
      const away = `http://127.0.0.1:${port}/elsewhere`;
      await app.page.evaluate((url: string) => {
        window.location.href = url;
      }, away);
      await until(
        'the system browser to be handed the link',
        () => existsSync(browserLog) && readFileSync(browserLog, 'utf8').includes(away),
        30_000,
      );
      expect(requests).toBe(0);
      expect(app.page.url()).toMatch(/^twapp:\/\/localhost\//);
      expect(await invokeInPage(app.page, 'plugin:app|version')).toBeTruthy();
    } finally {
      await new Promise<void>((resolve) => (server as Server).close(() => resolve()));
    }
  });

  it('leaves the old file whole when killed in the middle of a write', async () => {
    const name = 'whole.bin';
    const path = join(appData, name);
    const old = Buffer.alloc(32 * 1024 * 1024, 0x6f);
    writeFileSync(path, old);
    const pid = programPid(app.process.pid!);
    // Just under 32 MiB of "n": "nnn" is "bm5u" in Base64.
    const groups = 11_184_810;
    // Not awaited: the page is busy sending the text while the folder is watched.
    const sending = app.page.evaluate(
      (target: string, count: number) => {
        const host = (window as unknown as PageWindow).__TAMBLEWICK_HOST__;
        void host
          .invoke('plugin:fs|write_file', {
            path: target,
            data: 'bm5u'.repeat(count),
          })
          .catch(() => undefined);
      },
      path,
      groups,
    );
    // Kill as soon as the new content is being written beside the old file.
    const caught = await until(
      'the new content beside the old file',
      () => readdirSync(appData).some((f) => f.startsWith(`.${name}.tw-`)),
      60_000,
      1,
    ).catch(() => false);
    process.kill(pid, 'SIGKILL');
    await sending.catch(() => undefined);
    await app.exited();
    const kept = readFileSync(path);
    const whole = kept.equals(old) || (kept.length === groups * 3 && kept.every((b) => b === 0x6e));
    expect(whole, `kept ${kept.length} bytes`).toBe(true);
    expect(caught, 'the write was under way when the program was killed').toBe(true);
  }, 120_000);
});
