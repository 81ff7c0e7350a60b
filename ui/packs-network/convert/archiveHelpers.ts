// Small helpers the archive-based patch readers share.
import { decodeUtf8Strict, NotUtf8Error } from '../../core';
import { type JsonRecordResult, parseJsonRecord } from './jsonRecord';

export function isZipFile(bytes: Uint8Array): boolean {
  return bytes.length >= 4 && bytes[0] === 0x50 && bytes[1] === 0x4b;
}

export function lastPathPart(path: string): string {
  const parts = path.split('/');
  return parts[parts.length - 1];
}

/** The folder part of an archive path ("x/y/kit.sfz" gives "x/y/"; a top-level name gives ""). */
export function folderOf(path: string): string {
  return path.slice(0, path.lastIndexOf('/') + 1);
}

/**
 * `relative` read from inside `folder`, with "." and ".." segments resolved; undefined
 * when it climbs above the archive's top.
 */
export function resolveArchivePath(folder: string, relative: string): string | undefined {
  const parts: string[] = [];
  for (const part of `${folder}${relative}`.split('/')) {
    if (part === '' || part === '.') continue;
    if (part !== '..') parts.push(part);
    else if (parts.pop() === undefined) return undefined;
  }
  return parts.length > 0 ? parts.join('/') : undefined;
}

/** Parses a JSON entry that must hold an object, as UTF-8 text (other bytes are refused). */
export function parseJsonObject(bytes: Uint8Array): JsonRecordResult {
  try {
    return parseJsonRecord(decodeUtf8Strict(bytes));
  } catch (error) {
    if (error instanceof NotUtf8Error) return { ok: false, error: `the entry ${error.message}` };
    throw error;
  }
}
