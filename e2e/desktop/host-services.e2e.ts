import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { desktopEnv, invokeInPage, launchDesktop, type DesktopSession } from '../support/desktop';
import { desktopBinary } from '../support/paths';

// The bytes at `url` as the page fetches a byte answer (this web view refuses the Fetch API for
// the program's scheme): their text, or why not.
const xhrText = (url: string) =>
  new Promise<string>((resolve) => {
    const request = new XMLHttpRequest();
    request.open('GET', url);
    request.responseType = 'arraybuffer';
    request.onload = () =>
      resolve(
        request.status === 200
          ? new TextDecoder().decode(request.response as ArrayBuffer)
          : `status ${request.status}`,
      );
    request.onerror = () => resolve('refused');
    request.send();
  });

type PageWindow = Window & {
  __TAMBLEWICK_HOST__: {
    invoke(name: string, args?: object): Promise<unknown>;
    listen(name: string, handler: (e: { payload: unknown }) => void): () => void;
  };
};

describe('host services in the real program (loopback MIDI ports)', () => {
  let app: DesktopSession;
  beforeAll(async () => {
    app = await launchDesktop({ env: { TAMBLEWICK_MIDI_BACKEND: 'loopback' } });
  }, 120_000);
  afterAll(async () => {
    await app?.stop();
  });

  it('serves the bytes of a read once, to the page that asked, until it loads again', async () => {
    const dir = await invokeInPage<string>(app.page, 'plugin:path|resolve_directory', {
      directory: 'appData',
    });
    await invokeInPage(app.page, 'plugin:fs|mkdir', { path: dir, options: { recursive: true } });
    const path = `${dir}/once.bin`;
    await invokeInPage(app.page, 'plugin:fs|write_text_file', { path, data: 'once upon' });
    await app.page.evaluate(`window.__xhrText = ${xhrText.toString()}`);
    const fetchTwice = () =>
      app.page.evaluate(async (p) => {
        const host = (window as unknown as PageWindow).__TAMBLEWICK_HOST__;
        const text = (window as unknown as { __xhrText: typeof xhrText }).__xhrText;
        const answer = (await host.invoke('plugin:fs|read_file', { path: p })) as {
          url: string;
          size: number;
        };
        return { answer, first: await text(answer.url), second: await text(answer.url) };
      }, path);
    const { answer, first, second } = await fetchTwice();
    expect(answer.url).toMatch(/^twapp:\/\/localhost\/\.bytes\/[0-9a-f]{32}$/);
    expect(answer.size).toBe(9);
    expect(first).toBe('once upon');
    expect(second).not.toBe('once upon');
    // An answer the page never fetched goes with the page when it loads again.
    const unfetched = await app.page.evaluate(async (p) => {
      const host = (window as unknown as PageWindow).__TAMBLEWICK_HOST__;
      return ((await host.invoke('plugin:fs|read_file', { path: p })) as { url: string }).url;
    }, path);
    await app.page.reload({ waitUntil: 'load' });
    await app.page.waitForFunction(() => '__TAMBLEWICK_HOST__' in window, { timeout: 30_000 });
    // the new page's bridge has told the host it is ready
    await invokeInPage(app.page, 'plugin:app|name');
    await app.page.evaluate(`window.__xhrText = ${xhrText.toString()}`);
    const after = await app.page.evaluate(
      (url) => (window as unknown as { __xhrText: typeof xhrText }).__xhrText(url),
      unfetched,
    );
    expect(after).not.toBe('once upon');
  }, 60_000);

  it('writes and reads back a 9 MiB file through plugin:fs in 4 MiB pieces', async () => {
    const result = await app.page.evaluate(async () => {
      const host = (window as unknown as PageWindow).__TAMBLEWICK_HOST__;
      const piece = 4 * 1024 * 1024;
      const size = 9 * 1024 * 1024;
      const data = new Uint8Array(size);
      let x = 12345;
      for (let i = 0; i < size; i++) {
        x = (x * 1103515245 + 12345) >>> 0;
        data[i] = x >>> 24;
      }
      const toBase64 = (bytes: Uint8Array) => {
        let text = '';
        for (let i = 0; i < bytes.length; i += 0x8000) {
          text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        }
        return btoa(text);
      };
      const dir = (await host.invoke('plugin:path|resolve_directory', {
        directory: 'appData',
      })) as string;
      await host.invoke('plugin:fs|mkdir', { path: dir, options: { recursive: true } });
      const path = `${dir}/nine.bin`;
      const writer = await host.invoke('plugin:fs|open', {
        path,
        options: { write: true, create: true, truncate: true },
      });
      let writes = 0;
      for (let at = 0; at < size; at += piece) {
        await host.invoke('plugin:fs|write', {
          rid: writer,
          data: toBase64(data.subarray(at, at + piece)),
        });
        writes++;
      }
      await host.invoke('plugin:resources|close', { rid: writer });
      const reader = await host.invoke('plugin:fs|open', { path, options: { read: true } });
      const back = new Uint8Array(size);
      let filled = 0;
      let reads = 0;
      for (;;) {
        // A piece comes back as an address of the program's scheme, fetched as bytes.
        const chunk = (await host.invoke('plugin:fs|read', { rid: reader, len: piece })) as {
          url: string;
          size: number;
        };
        if (chunk.size === 0) break;
        const bytes = await new Promise<Uint8Array>((resolve) => {
          const request = new XMLHttpRequest();
          request.open('GET', chunk.url);
          request.responseType = 'arraybuffer';
          request.onload = () => resolve(new Uint8Array(request.response as ArrayBuffer));
          request.onerror = () => resolve(new Uint8Array(0));
          request.send();
        });
        if (bytes.length !== chunk.size) break;
        back.set(bytes, filled);
        filled += bytes.length;
        reads++;
      }
      await host.invoke('plugin:resources|close', { rid: reader });
      let same = filled === size;
      for (let i = 0; same && i < size; i++) same = back[i] === data[i];
      const stat = (await host.invoke('plugin:fs|stat', { path })) as { size: number };
      return { same, writes, reads, size: stat.size };
    });
    expect(result).toEqual({ same: true, writes: 3, reads: 3, size: 9 * 1024 * 1024 });
  }, 60_000);

  it('refuses a path outside the scope and writes nothing', async () => {
    const outside = join(app.home.root, 'outside.txt');
    await expect(
      invokeInPage(app.page, 'plugin:fs|write_text_file', { path: outside, data: 'x' }),
    ).rejects.toThrow(`forbidden path: ${outside}`);
    const escape = join(app.home.data, 'studio.velloran.tamblewick', '..', '..', 'outside.txt');
    await expect(
      invokeInPage(app.page, 'plugin:fs|write_text_file', { path: escape, data: 'x' }),
    ).rejects.toThrow('forbidden path: ');
    expect(existsSync(outside)).toBe(false);
    await expect(invokeInPage(app.page, 'plugin:tw-share|share_file', {})).rejects.toThrow(
      'plugin:tw-share|share_file not allowed by ACL',
    );
  }, 60_000);

  it('gives the page Web MIDI whose loopback returns a System Exclusive message', async () => {
    const result = await app.page.evaluate(async () => {
      const access = await navigator.requestMIDIAccess({ sysex: false });
      const input = access.inputs.get('loopback-in');
      const output = access.outputs.get('loopback-out');
      if (!input || !output) return { error: 'ports missing', ids: [...access.inputs.keys()] };
      const received = new Promise<number[]>((resolve) => {
        input.onmidimessage = (event) => resolve(Array.from((event as MIDIMessageEvent).data));
      });
      output.send([0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7]);
      const data = await Promise.race([
        received,
        new Promise<null>((r) => setTimeout(() => r(null), 5000)),
      ]);
      return {
        sysex: access.sysexEnabled,
        data,
        inputOpen: input.connection,
        outputOpen: output.connection,
        manufacturer: input.manufacturer,
      };
    });
    expect(result).toEqual({
      sysex: true,
      data: [0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7],
      inputOpen: 'open',
      outputOpen: 'open',
      manufacturer: undefined,
    });
  }, 60_000);

  it('hands a second launch to the running copy, which exits 0', async () => {
    await app.page.evaluate(() => {
      const w = window as unknown as PageWindow & { __launches: unknown[] };
      w.__launches = [];
      w.__TAMBLEWICK_HOST__.listen('newInstance', (e) => w.__launches.push(e.payload));
    });
    const second = spawnSync(desktopBinary, ['tamblewick://pack/42'], {
      env: desktopEnv(app.home, { QT_QPA_PLATFORM: 'offscreen' }),
      cwd: app.home.cache,
      encoding: 'utf8',
      timeout: 30_000,
    });
    expect(second.status).toBe(0);
    await app.page.waitForFunction(
      () => (window as unknown as { __launches: unknown[] }).__launches.length > 0,
    );
    const launches = await app.page.evaluate(
      () => (window as unknown as { __launches: unknown[] }).__launches,
    );
    expect(launches).toEqual([
      { args: [desktopBinary, 'tamblewick://pack/42'], cwd: app.home.cache },
    ]);
  }, 60_000);
});

describe('Web MIDI when no port list arrives', () => {
  let app: DesktopSession;
  beforeAll(async () => {
    app = await launchDesktop({ env: { TAMBLEWICK_MIDI_BACKEND: 'silent' } });
  }, 120_000);
  afterAll(async () => {
    await app?.stop();
  });

  it('fails every request with "Failed to initialise WebMIDI" after 10 s', async () => {
    const outcome = await app.page.evaluate(async () => {
      try {
        await navigator.requestMIDIAccess();
        return { message: 'resolved' };
      } catch (error) {
        return { message: (error as Error).message };
      }
    });
    expect(outcome.message).toBe('Failed to initialise WebMIDI');
    const again = await app.page.evaluate(() =>
      navigator.requestMIDIAccess().then(
        () => 'resolved',
        (e: Error) => e.message,
      ),
    );
    expect(again).toBe('Failed to initialise WebMIDI');
  }, 60_000);
});

describe('deep links and window state across launches', () => {
  it('answers the start link and restores the saved window size on the next start', async () => {
    const first = await launchDesktop({ args: ['tamblewick://start/1'] });
    let second: DesktopSession | undefined;
    try {
      await expect(invokeInPage(first.page, 'plugin:deep-link|get_current')).resolves.toEqual([
        'tamblewick://start/1',
      ]);
      await invokeInPage(first.page, 'plugin:window|set_size', {
        value: { width: 1300, height: 760 },
      });
      await expect(invokeInPage(first.page, 'plugin:window|inner_size')).resolves.toEqual({
        width: 1300,
        height: 760,
      });
      await invokeInPage(first.page, 'plugin:process|exit', { code: 0 }).catch(() => undefined);
      expect(await first.exited()).toBe(0);
      expect(
        existsSync(join(first.home.config, 'studio.velloran.tamblewick', '.window-state.json')),
      ).toBe(true);

      second = await launchDesktop({ home: first.home });
      await expect(invokeInPage(second.page, 'plugin:deep-link|get_current')).resolves.toBeNull();
      await expect(invokeInPage(second.page, 'plugin:window|inner_size')).resolves.toEqual({
        width: 1300,
        height: 760,
      });
      // Shown by the set-up step, whatever was saved.
      await expect(invokeInPage(second.page, 'plugin:window|is_visible')).resolves.toBe(true);
    } finally {
      await second?.stop();
      await first.stop();
    }
  }, 300_000); // two starts of the program
});
