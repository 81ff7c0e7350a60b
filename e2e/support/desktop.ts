import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer, { type Browser, type Page } from 'puppeteer-core';
import { desktopBinary } from './paths';
import { freePort, waitFor } from './ports';

export interface DesktopSession {
  browser: Browser;
  page: Page;
  process: ChildProcess;
  // Per-run folders the program sees as its XDG data, cache, config and runtime homes.
  home: { data: string; cache: string; config: string; runtime: string; root: string };
  output(): string;
  exited(): Promise<number | null>;
  stop(): Promise<void>;
}

export interface LaunchOptions {
  env?: Record<string, string>;
  // Keep these folders instead of fresh ones (a second launch of the same user).
  home?: DesktopSession['home'];
  args?: string[];
  // Another copy of the program to run instead of the built one.
  binary?: string;
  // Variables left out of the program's environment (e.g. the sandbox switch, to start it
  // as `make run` does).
  unset?: string[];
}

export function makeHome(): DesktopSession['home'] {
  const root = mkdtempSync(join(tmpdir(), 'tw-e2e-desktop-'));
  const home = {
    root,
    data: join(root, 'data'),
    cache: join(root, 'cache'),
    config: join(root, 'config'),
    runtime: join(root, 'runtime'),
  };
  for (const dir of [home.data, home.cache, home.config, home.runtime]) {
    mkdirSync(dir, { recursive: true, mode: 0o700 });
  }
  return home;
}

export function desktopEnv(
  home: DesktopSession['home'],
  extra: Record<string, string> = {},
  unset: string[] = [],
) {
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    XDG_DATA_HOME: home.data,
    XDG_CACHE_HOME: home.cache,
    XDG_CONFIG_HOME: home.config,
    XDG_RUNTIME_DIR: home.runtime,
    HOME: home.root,
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu',
    ...extra,
  };
  for (const name of unset) delete env[name];
  return env;
}

/** Runs a program under a virtual X server of its own (one display per launch, never shared). */
const virtualDisplay = join(dirname(fileURLToPath(import.meta.url)), 'virtual-display.sh');

// Starts the real program under a virtual X server with remote debugging on a free
// loopback port, and connects to its page.
export async function launchDesktop(options: LaunchOptions = {}): Promise<DesktopSession> {
  const binary = options.binary ?? desktopBinary;
  if (!existsSync(binary)) throw new Error(`The program is not built: ${binary}`);
  const home = options.home ?? makeHome();
  // A launch whose program could not reach its brand-new X server is the machine's fault, not
  // the program's: it is started again on another display (at most three times), and says so.
  let launched: Launched | null = null;
  for (let attempt = 1; !launched; attempt++) {
    const tried = await launchOnce(binary, home, options);
    if ('ended' in tried && tried.displayLost && attempt < 3) {
      console.warn(`desktop launch ${attempt} could not reach its display; starting again`);
      continue;
    }
    if ('ended' in tried) throw tried.error;
    launched = tried;
  }
  const { browser, child, exit, output } = launched;
  const page = await waitFor(
    async () => {
      for (const target of browser.targets()) {
        if (target.type() === 'page' && target.url().startsWith('twapp://')) {
          return (await target.page()) ?? undefined;
        }
      }
      return undefined;
    },
    30_000,
    'the main page',
  );
  return {
    browser,
    page,
    process: child,
    home,
    output,
    exited: () => exit,
    async stop() {
      await browser.disconnect().catch(() => undefined);
      killGroup(child);
      // The next launch must not meet this one's X server going away: a program that has not
      // ended in 5 s is killed with its display, and its end is awaited.
      const ended = await Promise.race([
        exit.then(() => true),
        new Promise<false>((r) => setTimeout(() => r(false), 5000)),
      ]);
      if (!ended) {
        killGroup(child, 'SIGKILL');
        await exit;
      }
      if (!options.home) rmSync(home.root, { recursive: true, force: true });
    },
  };
}

interface Launched {
  browser: Browser;
  child: ChildProcess;
  exit: Promise<number | null>;
  output: () => string;
}

/** One start of the program; a start that ended before its page answered says why. */
async function launchOnce(
  binary: string,
  home: DesktopSession['home'],
  options: LaunchOptions,
): Promise<Launched | { ended: true; displayLost: boolean; error: Error }> {
  const port = await freePort();
  let log = '';
  const child = spawn(virtualDisplay, ['1400x900x24', binary, ...(options.args ?? [])], {
    env: desktopEnv(
      home,
      { QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`, ...options.env },
      options.unset,
    ),
    detached: true,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.stdout?.on('data', (d) => (log += d.toString()));
  child.stderr?.on('data', (d) => (log += d.toString()));
  let ended = false;
  const exit = new Promise<number | null>((resolve) =>
    child.on('exit', (code) => {
      ended = true;
      resolve(code);
    }),
  );
  const browserURL = `http://127.0.0.1:${port}`;
  try {
    await waitFor(
      async () => {
        if (ended) return false;
        return (await fetch(`${browserURL}/json/version`)).ok ? true : undefined;
      },
      // A loaded machine (two processors with another suite beside) can take over a minute
      // to start the program; the output is read when the wait ends.
      150_000,
      () => `the program's debugging port (output so far: ${log.slice(-2000)})`,
    );
    if (ended) {
      await exit;
      const error = new Error(`The program ended before its page answered: ${log.slice(-2000)}`);
      return { ended: true, displayLost: /could not connect to display/.test(log), error };
    }
    const browser = await puppeteer.connect({ browserURL, defaultViewport: null });
    return { browser, child, exit, output: () => log };
  } catch (error) {
    killGroup(child);
    throw error;
  }
}

/** The program's own process below its virtual display's script. */
export function programPid(root: number): number {
  const children = (pid: number) =>
    execFileSync('ps', ['-o', 'pid=,comm=', '--ppid', String(pid)], {
      encoding: 'utf8',
    })
      .trim()
      .split('\n')
      .filter(Boolean)
      .map((line) => line.trim().split(/\s+/));
  const queue = [root];
  while (queue.length) {
    let rows: string[][] = [];
    try {
      rows = children(queue.shift()!);
    } catch {
      continue; // no children
    }
    for (const [pid, name] of rows) {
      if (name === 'tamblewick') return Number(pid);
      queue.push(Number(pid));
    }
  }
  throw new Error('the program process was not found');
}

/** The processes of the page: the web engine's renderers, as the engine itself names them. */
export async function pageProcesses(app: DesktopSession): Promise<number[]> {
  const session = await app.browser.target().createCDPSession();
  try {
    const { processInfo } = (await session.send('SystemInfo.getProcessInfo')) as {
      processInfo: { type: string; id: number }[];
    };
    return processInfo.filter((p) => p.type === 'renderer').map((p) => p.id);
  } finally {
    await session.detach().catch(() => undefined);
  }
}

/**
 * Kills the program at once (SIGKILL: no exit handlers, no flushing), as a crash or a power
 * cut would end it, and waits until it and its X server are gone.
 */
export async function killProgram(app: DesktopSession): Promise<void> {
  process.kill(programPid(app.process.pid!), 'SIGKILL');
  await app.browser.disconnect().catch(() => undefined);
  await app.exited();
}

function killGroup(child: ChildProcess, signal: NodeJS.Signals = 'SIGTERM') {
  // Once the script has ended its group is gone (it stops its X server on the way out), and
  // the number may already name another process's group.
  if (child.pid === undefined || child.exitCode !== null || child.signalCode !== null) return;
  try {
    process.kill(-child.pid, signal);
  } catch {
    // already gone
  }
}

// Calls a native command from the page through the real bridge.
export function invokeInPage<T>(page: Page, name: string, args: object = {}): Promise<T> {
  return page.evaluate(
    (n, a) => {
      const host = (
        window as unknown as {
          __TAMBLEWICK_HOST__: { invoke(n: string, a: object): Promise<unknown> };
        }
      ).__TAMBLEWICK_HOST__;
      // A refusal arrives as { kind, message }; callers here read its text.
      return host.invoke(n, a).catch((refused: unknown) => {
        const message = (refused as { message?: unknown } | null)?.message;
        throw typeof message === 'string' ? message : refused;
      });
    },
    name,
    args,
  ) as Promise<T>;
}

/**
 * Starts a whole-file text write of `megabytes` MB of "n" into `path` from the page, as a
 * save of a finished file goes; not awaited (a kill is expected to end it).
 */
export function startPageWrite(page: Page, path: string, megabytes: number): void {
  void invokeInPage(page, 'plugin:fs|write_text_file', {
    path,
    data: 'n'.repeat(megabytes * 1024 * 1024),
  }).catch(() => undefined);
}

// Ticks both required boxes of the welcome dialog of a first start, continues, and closes
// the welcome tour that follows.
/**
 * Marks tours as seen in the program's own preferences, as finishing them does, and saves the
 * file: a page's first-visit tour then never opens over what a test does, instead of being
 * waited for and closed if it came.
 */
export async function markToursSeen(app: DesktopSession, ...ids: string[]): Promise<void> {
  const path = 'preferences.dat';
  const rid =
    (await invokeInPage<number | null>(app.page, 'plugin:store|get_store', { path })) ??
    (await invokeInPage<number>(app.page, 'plugin:store|load', {
      path,
      options: { autoSave: false },
    }));
  for (const id of ids)
    await invokeInPage(app.page, 'plugin:store|set', { rid, key: `tour_seen:${id}`, value: true });
  await invokeInPage(app.page, 'plugin:store|save', { rid });
}

export async function acceptWelcome(app: DesktopSession): Promise<void> {
  const cont = 'button[aria-label="Continue with Tamblewick"]';
  await app.page.waitForSelector(cont, { timeout: 30_000 });
  await app.page.evaluate(() => {
    for (const start of ['I have read and agree', 'I understand this is unofficial']) {
      const label = Array.from(document.querySelectorAll('label')).find((l) =>
        l.textContent?.startsWith(start),
      );
      (label?.control as HTMLInputElement | undefined)?.click();
    }
  });
  // Continue acts once both ticks have reached the page's state; on a busy machine the click
  // can come first and do nothing, so it is repeated until the dialog goes.
  const gone = () =>
    app.page
      .waitForFunction(() => !document.body.innerText.includes('Welcome to Tamblewick'), {
        timeout: 5_000,
      })
      .then(
        () => true,
        () => false,
      );
  for (let tries = 0; ; tries++) {
    await app.page.waitForFunction(
      (sel) => {
        const button = document.querySelector<HTMLButtonElement>(sel);
        return !button || (!button.disabled && button.dataset.disabled === undefined);
      },
      { timeout: 60_000 },
      cont,
    );
    if (await app.page.$(cont)) await app.page.click(cont).catch(() => undefined);
    if (await gone()) break;
    if (tries === 12) throw new Error('The welcome dialog stayed after a minute of Continue');
  }
  await new Promise((r) => setTimeout(r, 1500));
  await app.page.keyboard.press('Escape');
}

/**
 * Waits for `text` on the program's page; when it never comes, the error carries the end of
 * the page's text and of the program's log, which say why.
 */
export async function waitForProgramText(
  app: DesktopSession,
  text: string,
  timeout = 20_000,
): Promise<void> {
  try {
    await app.page.waitForFunction(
      (t) => document.body.textContent?.includes(t),
      { timeout },
      text,
    );
  } catch (error) {
    const shown = await app.page.evaluate(() => (document.body.textContent ?? '').slice(-600));
    throw new Error(
      `"${text}" did not appear; the page ends with: ${shown}\nprogram log: ${app.output().slice(-1500)}`,
      { cause: error },
    );
  }
}

/** Clicks the last enabled button named `label` (a dialog's button comes after the page's). */
export async function clickLastButton(page: Page, label: string, timeout = 20_000): Promise<void> {
  await page.waitForFunction(
    (l) =>
      [...document.querySelectorAll('button')].some(
        (b) => b.textContent?.trim() === l && !(b as HTMLButtonElement).disabled,
      ),
    { timeout },
    label,
  );
  await page.evaluate((l) => {
    const buttons = [...document.querySelectorAll('button')].filter(
      (b) => b.textContent?.trim() === l && !(b as HTMLButtonElement).disabled,
    );
    (buttons[buttons.length - 1] as HTMLButtonElement).click();
  }, label);
}

/**
 * A picture of the program's whole virtual display, native widgets included (a page screenshot
 * shows only the page), taken with ImageMagick's `import` on the program's own display.
 */
export function screenshotDisplay(app: DesktopSession, path: string): void {
  const environ = readFileSync(`/proc/${programPid(app.process.pid!)}/environ`, 'utf8');
  const display = environ
    .split('\0')
    .find((entry) => entry.startsWith('DISPLAY='))
    ?.slice('DISPLAY='.length);
  if (!display) throw new Error('the program has no display');
  execFileSync('import', ['-display', display, '-window', 'root', path]);
}
