// ZIP reading for archives that come from the network: entries are listed from the
// central directory, and nothing is inflated past fixed size limits, so a hostile
// archive is refused before it can exhaust the page's memory.
import { Inflate } from 'fflate';

/** Largest entry, and largest sum of entries, one archive may inflate to. */
export const ZIP_ENTRY_LIMIT = 256 * 1024 * 1024;
export const ZIP_TOTAL_LIMIT = 256 * 1024 * 1024;

// Compressed bytes handed to the inflater at a time; bounds how far an entry can
// overshoot its declared size before the overshoot is noticed.
const INFLATE_STEP = 8 * 1024;

const EOCD_SIGNATURE = 0x06054b50;
const CENTRAL_SIGNATURE = 0x02014b50;
const LOCAL_SIGNATURE = 0x04034b50;
const STORED = 0;
const DEFLATED = 8;

export interface ZipEntryInfo {
  name: string;
  method: number;
  compressedSize: number;
  size: number;
  localHeaderOffset: number;
}

export type ZipListing = { ok: true; entries: ZipEntryInfo[] } | { ok: false; error: string };
export type ZipFiles = { ok: true; files: Map<string, Uint8Array> } | { ok: false; error: string };

export interface ZipLimits {
  entry: number;
  total: number;
}

const DEFAULT_LIMITS: ZipLimits = { entry: ZIP_ENTRY_LIMIT, total: ZIP_TOTAL_LIMIT };

function u16(bytes: Uint8Array, at: number): number {
  return bytes[at] | (bytes[at + 1] << 8);
}

function u32(bytes: Uint8Array, at: number): number {
  return (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24)) >>> 0;
}

function findEndOfDirectory(bytes: Uint8Array): number {
  // The record is 22 bytes plus a comment of at most 65,535 bytes.
  const lowest = Math.max(0, bytes.length - 22 - 0xffff);
  for (let at = bytes.length - 22; at >= lowest; at--) {
    if (u32(bytes, at) === EOCD_SIGNATURE) return at;
  }
  return -1;
}

const utf8 = new TextDecoder('utf-8');
const latin1 = new TextDecoder('latin1');

/** Entry names and sizes from the central directory, without inflating anything. */
export function listZipEntries(bytes: Uint8Array): ZipListing {
  const end = findEndOfDirectory(bytes);
  if (end < 0) return { ok: false, error: 'no end of central directory (not a ZIP archive)' };
  const count = u16(bytes, end + 10);
  let at = u32(bytes, end + 16);
  const entries: ZipEntryInfo[] = [];
  for (let index = 0; index < count; index++) {
    if (at + 46 > bytes.length || u32(bytes, at) !== CENTRAL_SIGNATURE) {
      return { ok: false, error: 'damaged central directory' };
    }
    const flags = u16(bytes, at + 8);
    const nameLength = u16(bytes, at + 28);
    const extraLength = u16(bytes, at + 30);
    const commentLength = u16(bytes, at + 32);
    if (at + 46 + nameLength > bytes.length)
      return { ok: false, error: 'damaged central directory' };
    const nameBytes = bytes.subarray(at + 46, at + 46 + nameLength);
    entries.push({
      name: (flags & 0x800 ? utf8 : latin1).decode(nameBytes),
      method: u16(bytes, at + 10),
      compressedSize: u32(bytes, at + 20),
      size: u32(bytes, at + 24),
      localHeaderOffset: u32(bytes, at + 42),
    });
    at += 46 + nameLength + extraLength + commentLength;
  }
  return { ok: true, entries };
}

function entryData(bytes: Uint8Array, entry: ZipEntryInfo): Uint8Array | string {
  const local = entry.localHeaderOffset;
  if (local + 30 > bytes.length || u32(bytes, local) !== LOCAL_SIGNATURE) {
    return `damaged local header of ${entry.name}`;
  }
  const start = local + 30 + u16(bytes, local + 26) + u16(bytes, local + 28);
  if (start + entry.compressedSize > bytes.length) return `${entry.name} runs past the archive`;
  return bytes.subarray(start, start + entry.compressedSize);
}

function inflateBounded(data: Uint8Array, entry: ZipEntryInfo): Uint8Array | string {
  const out = new Uint8Array(entry.size);
  let written = 0;
  let overflow = false;
  let finished = false;
  const inflater = new Inflate((chunk, final) => {
    if (written + chunk.length > out.length) {
      overflow = true;
      return;
    }
    out.set(chunk, written);
    written += chunk.length;
    finished ||= final;
  });
  try {
    for (let at = 0; at < data.length && !overflow && !finished; at += INFLATE_STEP) {
      const last = at + INFLATE_STEP >= data.length;
      inflater.push(data.subarray(at, at + INFLATE_STEP), last);
    }
  } catch (error) {
    if (!overflow) return `${entry.name}: ${error instanceof Error ? error.message : error}`;
  }
  if (overflow) return `${entry.name} inflates past its declared size`;
  if (written !== entry.size) return `${entry.name} is shorter than its declared size`;
  return out;
}

/**
 * The bytes of every listed entry that `wanted` accepts (all when it is absent), with
 * directory entries left out. Sizes are checked before anything is inflated.
 */
export function readZipEntries(
  bytes: Uint8Array,
  wanted?: (name: string) => boolean,
  limits: ZipLimits = DEFAULT_LIMITS,
): ZipFiles {
  const listing = listZipEntries(bytes);
  if (!listing.ok) return listing;
  const chosen = listing.entries.filter(
    (entry) => !entry.name.endsWith('/') && (!wanted || wanted(entry.name)),
  );
  let total = 0;
  for (const entry of chosen) {
    total += entry.size;
    if (entry.size > limits.entry) {
      return { ok: false, error: `${entry.name} is larger than ${limits.entry} bytes` };
    }
    if (total > limits.total) {
      return { ok: false, error: `archive content is larger than ${limits.total} bytes` };
    }
  }
  const files = new Map<string, Uint8Array>();
  for (const entry of chosen) {
    const data = entryData(bytes, entry);
    if (typeof data === 'string') return { ok: false, error: data };
    let content: Uint8Array | string;
    if (entry.method === STORED) {
      content =
        data.length === entry.size ? data : `${entry.name} does not match its declared size`;
    } else if (entry.method === DEFLATED) {
      content = inflateBounded(data, entry);
    } else {
      content = `${entry.name} uses unsupported compression method ${entry.method}`;
    }
    if (typeof content === 'string') return { ok: false, error: content };
    if (!files.has(entry.name)) files.set(entry.name, content);
  }
  return { ok: true, files };
}
