import { bytesToBase64 } from './base64';
import { invoke } from './bridge';
import { serviceCommand, type ServiceCommand } from './contract';
import { fetchByteAnswer, fetchByteAnswerArriving } from './hostBytes';

// File access under the host's file scope. Reads come back as bytes (a byte answer the page
// fetches), writes go as Base64 text. Pieces of an open file move at most 4 MiB per call.

export const MAX_PIECE = 4 * 1024 * 1024;

const fs = <T>(command: ServiceCommand<'fs'>, args: Record<string, unknown>) =>
  invoke<T>(serviceCommand('fs', command), args);

export interface WriteOptions {
  append?: boolean;
  create?: boolean;
  createNew?: boolean;
}
export interface OpenOptions {
  read?: boolean;
  write?: boolean;
  append?: boolean;
  truncate?: boolean;
  create?: boolean;
  createNew?: boolean;
}
export interface FileInfo {
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  size: number;
  mtime: number | null;
  atime: number | null;
  birthtime: number | null;
  readonly: boolean;
}
export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

export const readFile = async (path: string) =>
  fetchByteAnswer(await fs<unknown>('read_file', { path }));
/** The file's bytes as they arrive from the host, for a reader that starts on the first. */
export const readFileArriving = async (path: string) =>
  fetchByteAnswerArriving(await fs<unknown>('read_file', { path }));
export const readTextFile = (path: string) => fs<string>('read_text_file', { path });
export const writeFile = (path: string, data: Uint8Array, options?: WriteOptions) =>
  fs<null>('write_file', { path, data: bytesToBase64(data), options });
export const writeTextFile = (path: string, data: string, options?: WriteOptions) =>
  fs<null>('write_text_file', { path, data, options });
export const exists = (path: string) => fs<boolean>('exists', { path });
export const mkdir = (path: string, options?: { recursive?: boolean }) =>
  fs<null>('mkdir', { path, options });
export const remove = (path: string, options?: { recursive?: boolean }) =>
  fs<null>('remove', { path, options });
export const rename = (oldPath: string, newPath: string) =>
  fs<null>('rename', { oldPath, newPath });
export const stat = (path: string) => fs<FileInfo>('stat', { path });
export const readDir = (path: string) => fs<DirEntry[]>('read_dir', { path });

// An open file, by resource id.
export interface FileHandle {
  rid: number;
  read(len: number): Promise<Uint8Array>;
  write(data: Uint8Array): Promise<number>;
  truncate(len?: number): Promise<null>;
  close(): Promise<null>;
}

function handle(rid: number): FileHandle {
  return {
    rid,
    async read(len) {
      return fetchByteAnswer(await fs<unknown>('read', { rid, len: Math.min(len, MAX_PIECE) }));
    },
    write: (data) => fs<number>('write', { rid, data: bytesToBase64(data.subarray(0, MAX_PIECE)) }),
    truncate: (len) => fs<null>('ftruncate', { rid, len }),
    close: () => invoke<null>(serviceCommand('resources', 'close'), { rid }),
  };
}

export const open = async (path: string, options: OpenOptions) =>
  handle(await fs<number>('open', { path, options }));

/** A temporary the host made beside a file, open for writing. */
export interface TemporaryFile {
  /** Where it lies: a name only the host gives ("." + the file's name + ".tw-" + six characters). */
  path: string;
  file: FileHandle;
}
/**
 * A new temporary beside `target` (a path the page may write), made exclusively by the host
 * and noted in its write journal until the page renames it over the target or removes it; a
 * kill before that leaves it for the next start to remove.
 */
export const openTemporaryBeside = async (target: string): Promise<TemporaryFile> => {
  const made = await fs<{ rid: number; path: string }>('open', {
    path: target,
    options: { temporary: true },
  });
  return { path: made.path, file: handle(made.rid) };
};
