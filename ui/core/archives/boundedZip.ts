// The one reader of ZIP archives that come from outside (backups, project archives, packs,
// downloaded patches): members are listed from the central directory, only the members a
// caller asks for are inflated, one at a time, each against a size bound and its CRC-32, and
// every inflated byte is counted so that the work an archive can cause is known.
import { Inflate } from 'fflate';
import { crc32 } from './crc32';
import { decodeMemberName } from './zipNames';
import { errorText } from '../diagnostics/errors';

/** Default bounds: largest member, and largest sum of members, one archive may inflate to. */
export const ZIP_ENTRY_LIMIT = 256 * 1024 * 1024;
export const ZIP_TOTAL_LIMIT = 2 * 1024 * 1024 * 1024;
/** Most members a central directory may list. */
export const ZIP_ENTRY_COUNT_LIMIT = 65535;

/**
 * Compressed bytes handed to the inflater at a time. DEFLATE expands at most about 1032:1, so
 * a member can overshoot its bound by at most about 1 MiB before the overshoot is noticed.
 */
export const INFLATE_STEP = 1024;
/** The most a member can inflate past its bound before it is stopped. */
export const INFLATE_OVERSHOOT = INFLATE_STEP * 1032 + 64 * 1024;
/**
 * The most bytes one byte of a DEFLATE stream can stand for: a 258-byte match coded in two
 * bits. A deflated member declared larger than this many times its compressed size lies, and
 * an archive whose members do not share bytes cannot hold more than this many times its size.
 */
export const DEFLATE_MAX_RATIO = 1032;
/** A member's buffer starts this small (or at its declared size, when smaller) and grows. */
const FIRST_BUFFER_BYTES = 64 * 1024;

const EOCD_SIGNATURE = 0x06054b50;
const CENTRAL_SIGNATURE = 0x02014b50;
const LOCAL_SIGNATURE = 0x04034b50;
const STORED = 0;
const DEFLATED = 8;
const ENCRYPTED = 0x1;
const ZIP64_MARK = 0xffffffff;

/**
 * Why an archive or member was refused: `truncated` (it ends early), `damaged` (its structure
 * is broken or self-contradictory), `malformed` (built to make a reader do more work than its
 * size allows: members sharing bytes with each other or with the directory, sizes no DEFLATE
 * stream of that length can have), `checksum` (a member's bytes are not what was stored),
 * `too-large` (past a bound), `unsupported` (encrypted, a ZIP64 end record, unknown
 * compression),
 * `not-zip` (no ZIP at all).
 */
export type ZipFailure =
  'truncated' | 'damaged' | 'malformed' | 'checksum' | 'too-large' | 'unsupported' | 'not-zip';

export class ZipReadError extends Error {
  constructor(
    readonly kind: ZipFailure,
    message: string,
    /** The member the failure is about, when it is about one; `message` then names it too. */
    readonly member?: string,
  ) {
    super(message);
    this.name = 'ZipReadError';
  }
}

export interface ZipEntryInfo {
  name: string;
  method: number;
  flags: number;
  crc32: number;
  compressedSize: number;
  size: number;
  localHeaderOffset: number;
}

/** What reading an archive has cost so far, filled in by `BoundedZip.reportTo`. */
export interface ZipReadStats {
  /** Bytes produced by reading members, overshoots included. */
  inflatedBytes: number;
  /** Bytes of member buffers allocated, every buffer counted whole. */
  allocatedBytes?: number;
}

export interface ZipLimits {
  /** Largest single member. */
  entry: number;
  /** Largest sum of the members read from one archive. */
  total: number;
  /** Most members the directory may list. */
  entries?: number;
}

const DEFAULT_LIMITS: ZipLimits = { entry: ZIP_ENTRY_LIMIT, total: ZIP_TOTAL_LIMIT };

const u16 = (bytes: Uint8Array, at: number) => bytes[at] | (bytes[at + 1] << 8);
const u32 = (bytes: Uint8Array, at: number) =>
  (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24)) >>> 0;

/**
 * Where the end record lies: the last end-record signature within reach of the end (the
 * record is 22 bytes plus a comment of at most 65,535 bytes). An archive that reads two ways
 * is refused: when an earlier signature is itself an end record whose comment runs exactly to
 * the end of the file, one reader takes that record and another the one in its comment, and
 * the two list different members.
 */
function findEndOfDirectory(bytes: Uint8Array): number {
  const lowest = Math.max(0, bytes.length - 22 - 0xffff);
  let last = -1;
  for (let at = bytes.length - 22; at >= lowest; at--) {
    if (u32(bytes, at) !== EOCD_SIGNATURE) continue;
    if (last < 0) {
      last = at;
    } else if (at + 22 + u16(bytes, at + 20) === bytes.length) {
      throw new ZipReadError(
        'damaged',
        'the archive has two end records, one in the comment of the other, so it reads two ways',
      );
    }
  }
  return last;
}

function looksLikeZipStart(bytes: Uint8Array): boolean {
  return bytes.length >= 4 && u32(bytes, 0) === LOCAL_SIGNATURE;
}

interface Directory {
  entries: ZipEntryInfo[];
  /** Where the central directory starts; from there to the end of the file is the directory. */
  start: number;
  /** Fields records mark ZIP64 without giving them (or give past 2^53), by record. */
  unresolved: Map<ZipEntryInfo, readonly Zip64Key[]>;
  /**
   * Why the first such record cannot be read. It is refused after the layout check, so that
   * records sharing bytes are named as such whatever else they get wrong.
   */
  unreadable: ZipReadError | null;
}

function readDirectory(bytes: Uint8Array, limits: ZipLimits): Directory {
  const end = findEndOfDirectory(bytes);
  if (end < 0) {
    if (looksLikeZipStart(bytes)) {
      throw new ZipReadError('truncated', 'the archive ends before its central directory');
    }
    throw new ZipReadError('not-zip', 'no end of central directory (not a ZIP archive)');
  }
  const count = u16(bytes, end + 10);
  const directorySize = u32(bytes, end + 12);
  const start = u32(bytes, end + 16);
  if (count === 0xffff || start === ZIP64_MARK) {
    throw new ZipReadError('unsupported', 'ZIP64 archives are not supported');
  }
  if (count > (limits.entries ?? ZIP_ENTRY_COUNT_LIMIT)) {
    throw new ZipReadError('too-large', `the archive lists more than ${limits.entries} members`);
  }
  if (start + directorySize > end) {
    throw new ZipReadError('truncated', 'the central directory runs past its end record');
  }
  const entries: ZipEntryInfo[] = [];
  const unresolved = new Map<ZipEntryInfo, readonly Zip64Key[]>();
  let unreadable: ZipReadError | null = null;
  const seen = new Set<string>();
  let at = start;
  for (let index = 0; index < count; index++) {
    if (at + 46 > end || u32(bytes, at) !== CENTRAL_SIGNATURE) {
      throw new ZipReadError('damaged', 'damaged central directory');
    }
    const flags = u16(bytes, at + 8);
    const nameLength = u16(bytes, at + 28);
    const extraLength = u16(bytes, at + 30);
    const commentLength = u16(bytes, at + 32);
    if (at + 46 + nameLength > end) throw new ZipReadError('damaged', 'damaged central directory');
    const nameEnd = at + 46 + nameLength;
    const name = decodeMemberName(
      bytes.subarray(at + 46, nameEnd),
      flags,
      bytes.subarray(nameEnd, Math.min(end, nameEnd + extraLength)),
    );
    if (seen.has(name)) {
      throw new ZipReadError('damaged', `the archive lists ${name} twice`, name);
    }
    seen.add(name);
    const read = withZip64Fields(
      name,
      {
        size: u32(bytes, at + 24),
        compressedSize: u32(bytes, at + 20),
        localHeaderOffset: u32(bytes, at + 42),
      },
      bytes.subarray(nameEnd, Math.min(end, nameEnd + extraLength)),
    );
    const entry: ZipEntryInfo = {
      name,
      flags,
      method: u16(bytes, at + 10),
      crc32: u32(bytes, at + 16),
      ...read.sizes,
    };
    entries.push(entry);
    if (read.failure) {
      unresolved.set(entry, read.unresolved);
      unreadable ??= read.failure;
    }
    at += 46 + nameLength + extraLength + commentLength;
  }
  // Records past the count, or a count reaching past the records, mean one of the two lies:
  // an end record counting none in front of a full directory would hide every member. So do
  // a record right after the ones counted, and members in front of an end record counting none.
  const unlisted =
    (at + 4 <= end && u32(bytes, at) === CENTRAL_SIGNATURE) ||
    (count === 0 && looksLikeZipStart(bytes));
  if (at !== start + directorySize || unlisted) {
    throw new ZipReadError(
      'damaged',
      `the central directory does not match its end record, which lists ${count} ${count === 1 ? 'member' : 'members'}`,
    );
  }
  return { entries, start, unresolved, unreadable };
}

const ZIP64_EXTRA = 0x0001;

type Zip64Key = 'size' | 'compressedSize' | 'localHeaderOffset';
type MemberSizes = Pick<ZipEntryInfo, Zip64Key>;

interface Zip64Reading {
  sizes: MemberSizes;
  /** The marked fields the ZIP64 field does not give, or gives past 2^53. */
  unresolved: Zip64Key[];
  /** Why the member cannot be read, when some field is unresolved. */
  failure: ZipReadError | null;
}

/**
 * The sizes and offset of a central record, with those it marks 0xFFFFFFFF taken from its
 * ZIP64 extra field (present in the order size, compressed size, offset). A marked field the
 * ZIP64 field does not give leaves the member unreadable; the reading says which and why.
 */
function withZip64Fields(name: string, fields: MemberSizes, extra: Uint8Array): Zip64Reading {
  const marked = (['size', 'compressedSize', 'localHeaderOffset'] as const).filter(
    (key) => fields[key] === ZIP64_MARK,
  );
  const sizes = { ...fields };
  if (marked.length === 0) return { sizes, unresolved: [], failure: null };
  let at = 0;
  while (at + 4 <= extra.length && u16(extra, at) !== ZIP64_EXTRA) at += 4 + u16(extra, at + 2);
  const found = at + 4 <= extra.length;
  const bodyEnd = found ? Math.min(extra.length, at + 4 + u16(extra, at + 2)) : 0;
  let field = at + 4;
  for (const [index, key] of marked.entries()) {
    let failure: ZipReadError | null = null;
    if (field + 8 > bodyEnd) {
      failure = new ZipReadError(
        'damaged',
        `${name} marks its sizes as ZIP64 but has no ZIP64 field giving them`,
        name,
      );
    } else if (u32(extra, field + 4) >= 0x200000) {
      failure = new ZipReadError('too-large', `${name} declares more than 2^53 bytes`, name);
    }
    if (failure) return { sizes, unresolved: marked.slice(index), failure };
    sizes[key] = u32(extra, field + 4) * 0x100000000 + u32(extra, field);
    field += 8;
  }
  return { sizes, unresolved: [], failure: null };
}

const malformed = (message: string, member?: string) =>
  new ZipReadError('malformed', message, member);

/** A member's local header and data, from its first byte to the end of its data. */
interface MemberSpan {
  name: string;
  start: number;
  end: number;
}

/**
 * Where a member lies, when its local header can be read and its data ends inside the file;
 * a member without a span is refused when it is read, so it can cause no work.
 */
function memberSpan(
  bytes: Uint8Array,
  entry: ZipEntryInfo,
  unresolved: readonly Zip64Key[] = [],
): MemberSpan | null {
  if (unresolved.includes('localHeaderOffset')) return null;
  const local = entry.localHeaderOffset;
  if (local + 30 > bytes.length || u32(bytes, local) !== LOCAL_SIGNATURE) return null;
  const dataStart = local + 30 + u16(bytes, local + 26) + u16(bytes, local + 28);
  // A record whose compressed size is not given still holds its local header.
  const end = dataStart + (unresolved.includes('compressedSize') ? 0 : entry.compressedSize);
  return end > bytes.length ? null : { name: entry.name, start: local, end };
}

/**
 * Refuses members that share bytes with each other or with the central directory: many
 * directory entries naming one local entry would make a small archive inflate the same
 * data again and again.
 */
function checkLayout(bytes: Uint8Array, directory: Directory): void {
  const spans = directory.entries
    .map((entry) => memberSpan(bytes, entry, directory.unresolved.get(entry)))
    .filter((span): span is MemberSpan => span !== null)
    .sort((a, b) => a.start - b.start);
  for (const [index, span] of spans.entries()) {
    const before = spans[index - 1];
    if (before && span.start < before.end) {
      throw malformed(`${before.name} and ${span.name} share the same bytes`, span.name);
    }
    if (span.end > directory.start) {
      throw malformed(`${span.name} overlaps the central directory`, span.name);
    }
  }
  // a local header naming another member reads two ways: one reader takes it for one, another
  // for the other
  for (const span of spans) {
    const local = localName(bytes, span.start);
    if (local !== span.name)
      throw malformed(
        `the local header of ${span.name} names ${local === null ? 'no readable member' : local}`,
        span.name,
      );
  }
}

/** The member name a local header spells (with its own flags and extra field), or null. */
function localName(bytes: Uint8Array, local: number): string | null {
  const nameLength = u16(bytes, local + 26);
  const extraLength = u16(bytes, local + 28);
  const nameStart = local + 30;
  if (nameStart + nameLength + extraLength > bytes.length) return null;
  try {
    return decodeMemberName(
      bytes.subarray(nameStart, nameStart + nameLength),
      u16(bytes, local + 6),
      bytes.subarray(nameStart + nameLength, nameStart + nameLength + extraLength),
    );
  } catch {
    return null;
  }
}

/** True when a deflated member declares more than its compressed bytes can inflate to. */
const beyondDeflateRatio = (entry: ZipEntryInfo) =>
  entry.method === DEFLATED && entry.size > DEFLATE_MAX_RATIO * entry.compressedSize;

const beyondRatioText = (entry: ZipEntryInfo) =>
  `${entry.name} declares ${entry.size} bytes from ${entry.compressedSize} compressed bytes, more than DEFLATE can produce`;

/**
 * Refuses an archive whose declared sizes add up to more than DEFLATE could make of a file of
 * its size, naming a member that claims more than its compressed bytes can hold.
 */
function checkExpansion(bytes: Uint8Array, entries: readonly ZipEntryInfo[]): void {
  let declared = 0;
  for (const entry of entries) declared += entry.size;
  if (declared <= DEFLATE_MAX_RATIO * bytes.length) return;
  const liar = entries.find(beyondDeflateRatio);
  if (liar) throw malformed(beyondRatioText(liar), liar.name);
}

/** An opened archive: its listing, and members read on demand. */
export class BoundedZip {
  readonly entries: readonly ZipEntryInfo[];
  private readonly byName: Map<string, ZipEntryInfo>;
  private inflated = 0;
  private allocated = 0;
  private readTotal = 0;

  private constructor(
    private readonly bytes: Uint8Array,
    private readonly limits: ZipLimits,
  ) {
    const directory = readDirectory(bytes, limits);
    checkLayout(bytes, directory);
    if (directory.unreadable) throw directory.unreadable;
    checkExpansion(bytes, directory.entries);
    this.entries = directory.entries;
    this.byName = new Map(this.entries.map((entry) => [entry.name, entry]));
  }

  /**
   * Reads the central directory and the local headers it points at, nothing else; throws
   * `ZipReadError` when it cannot be listed or its members share bytes or declare sizes no
   * DEFLATE stream of their length can have.
   */
  static open(bytes: Uint8Array, limits: ZipLimits = DEFAULT_LIMITS): BoundedZip {
    return new BoundedZip(bytes, limits);
  }

  /** Bytes produced so far by reading members (inflated or stored), overshoots included. */
  get inflatedBytes(): number {
    return this.inflated;
  }

  /** Bytes of member buffers allocated so far, every buffer counted whole. */
  get allocatedBytes(): number {
    return this.allocated;
  }

  /** Copies the work done so far into `stats`, when given. */
  reportTo(stats: ZipReadStats | undefined): void {
    if (!stats) return;
    stats.inflatedBytes = this.inflated;
    stats.allocatedBytes = this.allocated;
  }

  /** File members (folder entries left out), in directory order. */
  get files(): ZipEntryInfo[] {
    return this.entries.filter((entry) => !entry.name.endsWith('/'));
  }

  entry(name: string): ZipEntryInfo | undefined {
    return this.byName.get(name);
  }

  has(name: string): boolean {
    return this.byName.has(name);
  }

  /**
   * The member's bytes, checked against its declared size and CRC-32. `bound` is the most the
   * caller's use of the member can need; a member declared above it is refused before
   * anything is inflated, one inflating past its declared size is stopped at once.
   */
  read(name: string, bound = this.limits.entry): Uint8Array {
    const entry = this.byName.get(name);
    if (!entry) throw new ZipReadError('damaged', `the archive has no member ${name}`, name);
    if (beyondDeflateRatio(entry)) throw malformed(beyondRatioText(entry), name);
    const limit = Math.min(bound, this.limits.entry);
    if (entry.size > limit) {
      throw new ZipReadError('too-large', `${name} is larger than ${limit} bytes`, name);
    }
    if (entry.flags & ENCRYPTED) {
      throw new ZipReadError('unsupported', `${name} is encrypted`, name);
    }
    if (this.readTotal + entry.size > this.limits.total) {
      throw new ZipReadError(
        'too-large',
        `archive content is larger than ${this.limits.total} bytes`,
        name,
      );
    }
    const data = this.rawData(entry);
    let content: Uint8Array;
    if (entry.method === STORED) {
      if (data.length !== entry.size) {
        throw new ZipReadError('damaged', `${name} does not match its declared size`, name);
      }
      this.inflated += data.length;
      content = this.allocate(data.length);
      content.set(data);
    } else if (entry.method === DEFLATED) {
      content = this.inflate(data, entry);
    } else {
      throw new ZipReadError(
        'unsupported',
        `${name} uses unsupported compression method ${entry.method}`,
        name,
      );
    }
    this.readTotal += content.length;
    if (crc32(content) !== entry.crc32) {
      throw new ZipReadError('checksum', `${name} does not match its checksum`, name);
    }
    return content;
  }

  private rawData(entry: ZipEntryInfo): Uint8Array {
    const local = entry.localHeaderOffset;
    if (local + 30 > this.bytes.length) {
      throw new ZipReadError(
        'truncated',
        `${entry.name} starts past the end of the archive`,
        entry.name,
      );
    }
    if (u32(this.bytes, local) !== LOCAL_SIGNATURE) {
      throw new ZipReadError('damaged', `damaged local header of ${entry.name}`, entry.name);
    }
    const start = local + 30 + u16(this.bytes, local + 26) + u16(this.bytes, local + 28);
    if (start + entry.compressedSize > this.bytes.length) {
      throw new ZipReadError('truncated', `${entry.name} runs past the archive`, entry.name);
    }
    return this.bytes.subarray(start, start + entry.compressedSize);
  }

  /**
   * Inflates into a buffer that grows (doubling, never past the declared size) as the bytes
   * arrive, so a member that lies about its size costs what it really holds, not what it
   * claims.
   */
  private inflate(data: Uint8Array, entry: ZipEntryInfo): Uint8Array {
    let out = this.allocate(Math.min(entry.size, FIRST_BUFFER_BYTES));
    let written = 0;
    let overflow = false;
    let finished = false;
    const inflater = new Inflate((chunk, final) => {
      this.inflated += chunk.length;
      const needed = written + chunk.length;
      if (needed > entry.size) {
        overflow = true;
        return;
      }
      if (needed > out.length) {
        const grown = this.allocate(Math.min(entry.size, Math.max(needed, out.length * 2)));
        grown.set(out.subarray(0, written));
        out = grown;
      }
      out.set(chunk, written);
      written = needed;
      finished ||= final;
    });
    try {
      for (let at = 0; at < data.length && !overflow && !finished; at += INFLATE_STEP) {
        inflater.push(data.subarray(at, at + INFLATE_STEP), at + INFLATE_STEP >= data.length);
      }
    } catch (error) {
      if (!overflow) {
        const reason = errorText(error);
        throw new ZipReadError('damaged', `${entry.name}: ${reason}`, entry.name);
      }
    }
    if (overflow) {
      throw new ZipReadError(
        'damaged',
        `${entry.name} inflates past its declared size`,
        entry.name,
      );
    }
    if (written !== entry.size || !finished) {
      throw new ZipReadError(
        'damaged',
        `${entry.name} is shorter than its declared size`,
        entry.name,
      );
    }
    // Growth stops at the declared size, so a complete member fills its buffer exactly.
    return out;
  }

  private allocate(length: number): Uint8Array {
    this.allocated += length;
    return new Uint8Array(length);
  }
}

export type ZipListing = { ok: true; entries: ZipEntryInfo[] } | { ok: false; error: string };
export type ZipFiles = { ok: true; files: Map<string, Uint8Array> } | { ok: false; error: string };

/** A refusal as one text; a malformed archive says so, its message says how. */
export function zipFailureText(error: ZipReadError): string {
  return error.kind === 'malformed' ? `the archive is malformed: ${error.message}` : error.message;
}

/** Member names and sizes from the central directory, as a result value. */
export function listZipEntries(bytes: Uint8Array): ZipListing {
  try {
    return { ok: true, entries: [...BoundedZip.open(bytes).entries] };
  } catch (error) {
    if (!(error instanceof ZipReadError)) throw error;
    return { ok: false, error: zipFailureText(error) };
  }
}

/**
 * The bytes of every file member that `wanted` accepts (all when it is absent), as a result
 * value. Declared sizes are checked against the limits before anything is inflated.
 */
export function readZipEntries(
  bytes: Uint8Array,
  wanted?: (name: string) => boolean,
  limits: ZipLimits = { entry: ZIP_ENTRY_LIMIT, total: ZIP_ENTRY_LIMIT },
): ZipFiles {
  try {
    const zip = BoundedZip.open(bytes, limits);
    const chosen = zip.files.filter((entry) => !wanted || wanted(entry.name));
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
    for (const entry of chosen) files.set(entry.name, zip.read(entry.name));
    return { ok: true, files };
  } catch (error) {
    if (!(error instanceof ZipReadError)) throw error;
    return { ok: false, error: zipFailureText(error) };
  }
}
