import { invoke } from '../../host';

// The host's file-system service. Bytes cross the bridge as standard Base64 text
// (a number array is accepted on the way back too).

export interface FileStat {
  size: number;
  isFile?: boolean;
  isDirectory?: boolean;
}

export interface OpenOptions {
  read?: boolean;
  write?: boolean;
  create?: boolean;
  truncate?: boolean;
}

export interface DirEntry {
  name: string;
  isDirectory?: boolean;
  isFile?: boolean;
}

const B64_PIECE = 8192;

// The binary text is built in pieces so that no single conversion call gets more than 8,192 bytes.
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += B64_PIECE) {
    binary += String.fromCharCode(...bytes.subarray(i, i + B64_PIECE));
  }
  return btoa(binary);
}

export function base64ToBytes(text: string): Uint8Array {
  const raw = atob(text);
  const out = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) out[i] = raw.charCodeAt(i);
  return out;
}

function toBytes(value: unknown): Uint8Array {
  if (typeof value === 'string') return base64ToBytes(value);
  if (Array.isArray(value)) return Uint8Array.from(value as number[]);
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  throw new Error('Unexpected byte payload from host');
}

export const hostFs = {
  stat: (path: string) => invoke<FileStat>('plugin:fs|stat', { path }),
  exists: (path: string) => invoke<boolean>('plugin:fs|exists', { path }),
  mkdir: (path: string, recursive = true) =>
    invoke<void>('plugin:fs|mkdir', { path, options: { recursive } }),
  remove: (path: string, recursive = true) =>
    invoke<void>('plugin:fs|remove', { path, options: { recursive } }),
  readDir: (path: string) => invoke<DirEntry[]>('plugin:fs|read_dir', { path }),
  readFile: async (path: string) => toBytes(await invoke<unknown>('plugin:fs|read_file', { path })),
  readTextFile: (path: string) => invoke<string>('plugin:fs|read_text_file', { path }),
  writeFile: (path: string, data: Uint8Array) =>
    invoke<void>('plugin:fs|write_file', { path, data: bytesToBase64(data) }),
  rename: (from: string, to: string) =>
    invoke<void>('plugin:fs|rename', { oldPath: from, newPath: to }),
  open: (path: string, options: OpenOptions) => invoke<number>('plugin:fs|open', { path, options }),
  // Reads at most len bytes from the open file; an empty answer is the end of the file.
  read: async (rid: number, len: number) => {
    const answer = await invoke<{ data: string } | string>('plugin:fs|read', { rid, len });
    return toBytes(
      typeof answer === 'object' && answer !== null && 'data' in answer ? answer.data : answer,
    );
  },
  // Writes some of the bytes and answers how many were written.
  write: (rid: number, data: Uint8Array) =>
    invoke<number>('plugin:fs|write', { rid, data: bytesToBase64(data) }),
  close: (rid: number) => invoke<void>('plugin:resources|close', { rid }),
};

export type HostFs = typeof hostFs;
