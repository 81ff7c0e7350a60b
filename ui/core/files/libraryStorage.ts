// Library folders under the app data folder: path functions, the per-library folder
// handle, file I/O in 4 MiB pieces, and the one queue every library write runs through.
import {
  hostFs,
  isDesktopHost,
  resolveDirectory,
  type FileHandle,
  type TemporaryFile,
} from '../../host';
import { redactPaths, sessionLog } from '../diagnostics/sessionLog';
import { errorText } from '../diagnostics/errors';
import { fillTemporary, type TemporaryFs } from './temporaryWrite';

export const BULK_IO_CHUNK_SIZE = 4 * 1024 * 1024;

export function joinPath(...parts: string[]): string {
  return parts
    .filter((p) => p !== '')
    .join('/')
    .replace(/\/{2,}/g, '/');
}

// A record's folder is always looked for directly under the current root, by the last
// segment of what was stored. A name that would point at the root itself or above it
// (empty, ".", "..", or one still holding a backslash) is refused, so that removing a
// record's folder can never remove the whole library.
export function resolveStoredDir(root: string, storedDir: string): string {
  const segments = storedDir.split('/').filter((s) => s !== '');
  const last = segments.length > 0 ? segments[segments.length - 1] : '';
  if (last === '' || last === '.' || last === '..' || last.includes('\\')) {
    throw new Error(`Refusing stored folder name "${storedDir}"`);
  }
  return joinPath(root, last);
}

// ---- the write queue ----

export interface WriteQueue {
  run<T>(task: () => Promise<T>): Promise<T>;
}

export function createWriteQueue(): WriteQueue {
  let chain: Promise<unknown> = Promise.resolve();
  return {
    run<T>(task: () => Promise<T>): Promise<T> {
      const result = chain.then(() => task());
      chain = result.catch(() => undefined);
      return result;
    },
  };
}

export const libraryWriteQueue: WriteQueue = createWriteQueue();

// ---- bulk file I/O ----

export interface BulkFileIO {
  mkdir(path: string): Promise<void>;
  exists(path: string): Promise<boolean>;
  remove(path: string): Promise<void>;
  readFile(path: string): Promise<Uint8Array>;
  writeFile(path: string, bytes: Uint8Array): Promise<void>;
  readDir(path: string): Promise<string[]>;
  writeBlob?(path: string, blob: Blob): Promise<void>;
}

/** The host's file calls the library's file work makes. */
type LibraryFs = TemporaryFs &
  Pick<typeof hostFs, 'open' | 'stat' | 'readFile' | 'writeFile' | 'mkdir' | 'exists' | 'readDir'>;

export function createBulkFileIO(fs: LibraryFs, chunkSize = BULK_IO_CHUNK_SIZE): BulkFileIO {
  const warned = new Set<string>();
  const warnRefused = (operation: 'stat' | 'open', error: unknown) => {
    if (warned.has(operation)) return;
    warned.add(operation);
    const message = errorText(error);
    sessionLog(
      'warn',
      `[BulkFileIO] fs.${operation} refused; using whole-file IO instead: ${redactPaths(message)}`,
    );
  };

  async function tryOpen(path: string): Promise<FileHandle | null> {
    try {
      return await fs.open(path, { read: true });
    } catch (error) {
      warnRefused('open', error);
      return null;
    }
  }

  // A large file is streamed into a temporary the host makes beside it and moved into place
  // only when complete, so a failed write leaves what was there before untouched (a small one
  // is one replacing write of the host's); when the host refuses the temporary, the file goes
  // in one replacing write.
  async function streamTo(
    path: string,
    total: number,
    slice: (start: number, end: number) => Promise<Uint8Array>,
  ): Promise<void> {
    if (total <= chunkSize) return void (await fs.writeFile(path, await slice(0, total)));
    let temporary: TemporaryFile;
    try {
      temporary = await fs.openTemporaryBeside(path);
    } catch (error) {
      warnRefused('open', error);
      return void (await fs.writeFile(path, await slice(0, total)));
    }
    await fillTemporary(
      temporary,
      path,
      async (write) => {
        for (let start = 0; start < total; start += chunkSize)
          await write(await slice(start, Math.min(total, start + chunkSize)));
      },
      fs,
      chunkSize,
    );
  }

  return {
    mkdir: async (path) => void (await fs.mkdir(path, { recursive: true })),
    exists: (path) => fs.exists(path),
    remove: async (path) => void (await fs.remove(path, { recursive: true })),
    readDir: async (path) => (await fs.readDir(path)).map((e) => e.name),

    async readFile(path) {
      let size: number;
      try {
        size = (await fs.stat(path)).size;
      } catch (error) {
        warnRefused('stat', error);
        return fs.readFile(path);
      }
      if (size <= chunkSize) return fs.readFile(path);
      const file = await tryOpen(path);
      if (file === null) return fs.readFile(path);
      const buffer = new Uint8Array(size);
      let got = 0;
      try {
        while (got < size) {
          const piece = await file.read(Math.min(chunkSize, size - got));
          if (piece.length === 0) break;
          buffer.set(piece.subarray(0, size - got), got);
          got += Math.min(piece.length, size - got);
        }
      } finally {
        await file.close().catch(() => undefined);
      }
      if (got < size) throw new Error(`Short read: expected ${size} bytes, got ${got} (${path})`);
      return buffer;
    },

    async writeFile(path, bytes) {
      await streamTo(path, bytes.length, async (s, e) => bytes.subarray(s, e));
    },

    async writeBlob(path, blob) {
      await streamTo(
        path,
        blob.size,
        async (s, e) => new Uint8Array(await blob.slice(s, e).arrayBuffer()),
      );
    },
  };
}

export const bulkFileIO: BulkFileIO = createBulkFileIO(hostFs);

// ---- per-library folder handles ----

export interface AppDataFolder {
  io: BulkFileIO;
  root: string;
}

export interface AppDataFolderStore {
  get(): Promise<AppDataFolder | null>;
}

export const LIBRARY_ROOTS = {
  projects: 'project-library',
  samplePacks: 'sample-packs',
  deviceBackups: 'device-backups',
} as const;

export function createAppDataFolderStore(subdir: string): AppDataFolderStore {
  let pending: Promise<AppDataFolder | null> | null = null;
  return {
    get() {
      pending ??= (async () => {
        if (!isDesktopHost()) return null;
        return { io: bulkFileIO, root: joinPath(await resolveDirectory('appData'), subdir) };
      })();
      return pending;
    },
  };
}
