// Small helpers the archive-based patch readers share.
import { type JsonRecordResult, parseJsonRecord } from './jsonRecord';

export function isZipFile(bytes: Uint8Array): boolean {
  return bytes.length >= 4 && bytes[0] === 0x50 && bytes[1] === 0x4b;
}

export function lastPathPart(path: string): string {
  const parts = path.split('/');
  return parts[parts.length - 1];
}

const strictUtf8 = new TextDecoder('utf-8');

/** Parses a JSON entry that must hold an object. */
export function parseJsonObject(bytes: Uint8Array): JsonRecordResult {
  return parseJsonRecord(strictUtf8.decode(bytes));
}
