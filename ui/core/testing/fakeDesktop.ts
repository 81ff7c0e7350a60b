// Test support: makes the page look like it runs inside the desktop program, with an
// in-memory key-value store and file system behind the host commands the foundation uses.
import {
  base64ToBytes,
  byteAnswerOf,
  createFakeHost,
  forgetLoadedStoresForTests,
  type FakeHost,
} from '../../host';

export interface FakeDesktop {
  host: FakeHost;
  stores: Map<string, Map<string, unknown>>;
  files: Map<string, Uint8Array>;
  dirs: Set<string>;
  folders: Record<string, string>;
  uninstall(): void;
}

function parentOf(path: string): string {
  return path.slice(0, path.lastIndexOf('/')) || '/';
}

export function installFakeDesktop(): FakeDesktop {
  const host = createFakeHost();
  const stores = new Map<string, Map<string, unknown>>();
  const files = new Map<string, Uint8Array>();
  const dirs = new Set<string>(['/']);
  const folders: Record<string, string> = {
    appData: '/data/app',
    appLog: '/data/logs',
    appCache: '/data/cache',
    document: '/home/u/Documents',
    download: '/home/u/Downloads',
  };
  const open = new Map<number, { path: string; pos: number }>();
  let nextRid = 1;

  const storeNames: string[] = [];
  host.handle('plugin:store|load', (a) => {
    const name = String(a.path);
    if (!storeNames.includes(name)) storeNames.push(name);
    return storeNames.indexOf(name) + 1;
  });
  const store = (args: Record<string, unknown>) => {
    const name = storeNames[Number(args.rid) - 1];
    if (name === undefined)
      throw { kind: 'failed', message: `resource id ${String(args.rid)} is invalid` };
    let s = stores.get(name);
    if (!s) stores.set(name, (s = new Map()));
    return s;
  };
  host.handle('plugin:store|get', (a) => {
    const s = store(a);
    const key = String(a.key);
    return [s.has(key) ? s.get(key) : null, s.has(key)];
  });
  host.handle('plugin:store|set', (a) => void store(a).set(String(a.key), a.value));
  host.handle('plugin:store|delete', (a) => store(a).delete(String(a.key)));
  host.handle('plugin:store|keys', (a) => [...store(a).keys()]);
  host.handle('plugin:store|save', () => null);
  host.handle('plugin:log|log', () => null);
  host.handle('plugin:path|resolve_directory', (a) => folders[String(a.directory)]);

  const mkdirp = (path: string) => {
    for (let p = path; p && p !== '/'; p = parentOf(p)) dirs.add(p);
  };
  const need = (path: string) => {
    const f = files.get(path);
    if (!f) throw { kind: 'not-found', message: `No such file: ${path}` };
    return f;
  };
  host.handle('plugin:fs|mkdir', (a) => void mkdirp(String(a.path)));
  host.handle('plugin:fs|exists', (a) => files.has(String(a.path)) || dirs.has(String(a.path)));
  host.handle('plugin:fs|stat', (a) => ({ size: need(String(a.path)).length }));
  host.handle('plugin:fs|read_file', (a) => byteAnswerOf(need(String(a.path))));
  host.handle('plugin:fs|read_text_file', (a) => new TextDecoder().decode(need(String(a.path))));
  host.handle('plugin:fs|write_file', (a) => {
    const path = String(a.path);
    // a whole-file write renames its temporary over the path, which a folder refuses
    if (dirs.has(path))
      throw {
        kind: 'io',
        message: `failed to write file at path: ${path} with error: Is a directory`,
      };
    const data = base64ToBytes(String(a.data));
    const before = (a.options as { append?: boolean } | undefined)?.append
      ? files.get(path)
      : undefined;
    if (!before) return void files.set(path, data);
    const joined = new Uint8Array(before.length + data.length);
    joined.set(before);
    joined.set(data, before.length);
    files.set(path, joined);
  });
  host.handle('plugin:fs|write_text_file', (a) => {
    files.set(String(a.path), new TextEncoder().encode(String(a.data)));
  });
  host.handle('plugin:fs|rename', (a) => {
    files.set(String(a.newPath), need(String(a.oldPath)));
    files.delete(String(a.oldPath));
  });
  host.handle('plugin:fs|remove', (a) => {
    const path = String(a.path);
    files.delete(path);
    dirs.delete(path);
    for (const k of [...files.keys()]) if (k.startsWith(`${path}/`)) files.delete(k);
    for (const k of [...dirs]) if (k.startsWith(`${path}/`)) dirs.delete(k);
  });
  host.handle('plugin:fs|read_dir', (a) => {
    const dir = String(a.path);
    const names = new Set<string>();
    for (const k of [...files.keys(), ...dirs])
      if (parentOf(k) === dir) names.add(k.slice(dir.length + 1));
    return [...names].map((name) => {
      const path = `${dir === '/' ? '' : dir}/${name}`;
      return { name, isDirectory: dirs.has(path), isFile: files.has(path), isSymlink: false };
    });
  });
  // A temporary is made as the host makes it: beside its target, under a name nothing else
  // has, never over a file that is there.
  let temporaries = 0;
  const temporaryBeside = (target: string) => {
    const folder = parentOf(target);
    const name = target.slice(target.lastIndexOf('/') + 1);
    for (;;) {
      const path = `${folder === '/' ? '' : folder}/.${name}.tw-${String(++temporaries).padStart(6, '0')}`;
      if (!files.has(path) && !dirs.has(path)) return path;
    }
  };
  host.handle('plugin:fs|open', (a) => {
    const options = (a.options ?? {}) as { truncate?: boolean; temporary?: boolean };
    let path = String(a.path);
    if (options.temporary) {
      if (dirs.has(path))
        throw {
          kind: 'io',
          message: `failed to make a temporary file beside ${path}: Is a directory`,
        };
      path = temporaryBeside(path);
      files.set(path, new Uint8Array(0));
    } else if (options.truncate) files.set(path, new Uint8Array(0));
    need(path);
    const rid = nextRid++;
    open.set(rid, { path, pos: 0 });
    return options.temporary ? { rid, path } : rid;
  });
  host.handle('plugin:fs|read', (a) => {
    const h = open.get(Number(a.rid))!;
    const f = need(h.path);
    const piece = f.subarray(h.pos, h.pos + Number(a.len));
    h.pos += piece.length;
    return byteAnswerOf(piece);
  });
  host.handle('plugin:fs|write', (a) => {
    const h = open.get(Number(a.rid))!;
    const data = base64ToBytes(String(a.data));
    const f = need(h.path);
    const grown = new Uint8Array(Math.max(f.length, h.pos + data.length));
    grown.set(f);
    grown.set(data, h.pos);
    files.set(h.path, grown);
    h.pos += data.length;
    return data.length;
  });
  host.handle('plugin:resources|close', (a) => void open.delete(Number(a.rid)));

  forgetLoadedStoresForTests();
  window.__TAMBLEWICK_HOST__ = host;
  return {
    host,
    stores,
    files,
    dirs,
    folders,
    uninstall() {
      delete window.__TAMBLEWICK_HOST__;
    },
  };
}
