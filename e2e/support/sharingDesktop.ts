// What a desktop test of the sharing service needs around the program: a private session bus
// with an unlocked gnome-keyring as its Secret Service, and a test browser (an "xdg-open" put
// first on the PATH) that the host's opener starts.
import { spawn, type ChildProcess } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export interface TestKeyring {
  address: string;
  env: Record<string, string>;
  child: ChildProcess;
  root: string;
  stop(): void;
}

// The stand-in listens here: the only development origin the host's sharing switch accepts.
export const SHARING_ORIGIN = 'http://localhost:4321';
export const SHARING_PORT = 4321;

export async function startTestKeyring(): Promise<TestKeyring> {
  const root = mkdtempSync(join(tmpdir(), 'tw-e2e-keyring-'));
  const env = {
    HOME: root,
    XDG_DATA_HOME: join(root, 'share'),
    XDG_RUNTIME_DIR: join(root, 'run'),
  };
  mkdirSync(env.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });
  const child = spawn(
    'dbus-run-session',
    [
      '--',
      'sh',
      '-c',
      'printf tw | gnome-keyring-daemon --unlock --components=secrets >/dev/null; echo "$DBUS_SESSION_BUS_ADDRESS"; exec sleep 900',
    ],
    { env: { ...process.env, ...env }, detached: true, stdio: ['ignore', 'pipe', 'inherit'] },
  );
  const address = await new Promise<string>((resolve) =>
    child.stdout!.once('data', (d: Buffer) => resolve(d.toString().trim())),
  );
  const stop = () => {
    if (child.pid) process.kill(-child.pid, 'SIGTERM');
  };
  return { address, env, child, root, stop };
}

/**
 * Writes the test browser into a new folder and returns that folder (to put first on the
 * PATH). The browser appends every address it is asked to open to the file named by
 * TW_TEST_OPENED, when set, then fetches it without following a redirect: a sign-in address
 * points back to the program's link, which it opens the way a desktop does, by starting the
 * program (TW_TEST_PROGRAM) with it. Any other page is only fetched.
 */
export function writeTestBrowser(): string {
  const dir = mkdtempSync(join(tmpdir(), 'tw-e2e-browser-'));
  const script = join(dir, 'xdg-open');
  writeFileSync(
    script,
    `#!/usr/bin/python3
import http.client, os, sys, urllib.parse
opened = os.environ.get("TW_TEST_OPENED")
if opened:
    with open(opened, "a") as log:
        log.write(sys.argv[1] + "\\n")
url = urllib.parse.urlsplit(sys.argv[1])
connection = http.client.HTTPConnection(url.hostname, url.port)
connection.request("GET", url.path + ("?" + url.query if url.query else ""))
link = connection.getresponse().getheader("location")
if link:
    program = os.environ["TW_TEST_PROGRAM"]
    os.execv(program, [program, link])
`,
  );
  chmodSync(script, 0o755);
  return dir;
}

/** Writes JSON files into the program's data folder before it starts (preferences, tokens). */
export function seedAppData(dataHome: string, files: Record<string, unknown>): void {
  const dir = join(dataHome, 'studio.velloran.tamblewick');
  mkdirSync(dir, { recursive: true });
  for (const [name, value] of Object.entries(files))
    writeFileSync(join(dir, name), JSON.stringify(value));
}
