// The project archive's container: a plain tar read with any header layout but every
// header's checksum checked, and written with bare headers, reusing a source header whenever
// the member's size did not change so that untouched archives come back byte for byte.

export const TAR_BLOCK = 512;
export const DIRECTORY_MODE = 0o755;
export const FILE_MODE = 0o644;
export const TYPE_FILE = '0';
export const TYPE_DIRECTORY = '5';

export interface TarEntry {
  name: string;
  buffer: Uint8Array;
  typeflag: string;
  /** The 512 header bytes as read, when the entry came from an archive. */
  header?: Uint8Array;
  mode?: number;
}

const utf8 = new TextDecoder();
const utf8Encoder = new TextEncoder();

function nulTerminated(bytes: Uint8Array, offset: number, length: number): Uint8Array {
  const field = bytes.subarray(offset, offset + length);
  const end = field.indexOf(0);
  return end === -1 ? field : field.subarray(0, end);
}

/**
 * The size field (bytes 124-135) as the tar formats write it: octal text up to its first NUL
 * (empty is 0), or GNU's base-256 form, a first byte of 0x80 (or 0xFF for a negative number)
 * followed by the value big-endian. Null when it is neither.
 */
export function declaredSize(header: Uint8Array): bigint | null {
  const lead = header[124];
  if (lead === 0x80 || lead === 0xff) {
    let value = 0n;
    for (let i = 125; i < 136; i++) value = (value << 8n) | BigInt(header[i]);
    return lead === 0xff ? value - (1n << 88n) : value;
  }
  const text = String.fromCharCode(...nulTerminated(header, 124, 12)).trim();
  if (text === '') return 0n;
  return /^[0-7]+$/.test(text) ? BigInt(parseInt(text, 8)) : null;
}

export function isFileType(typeflag: string): boolean {
  return typeflag === TYPE_FILE || typeflag === '\0';
}

/** A device project has about 460 entries (pads, patterns, records); far more is not one. */
export const MAX_TAR_ENTRIES = 4096;

/** Hard and symbolic links: a device project holds files and folders only. */
const LINK_TYPES: Record<string, string> = { '1': 'a hard link', '2': 'a symbolic link' };

/**
 * Why a tar cannot be read as one: `damaged` (a header whose checksum does not match, a size
 * field that is no size), `cut-short` (an entry's data runs past the end, or the end marker
 * never comes), `too-many` (far more entries than a project), `link` (a hard or symbolic
 * link, which no device project holds and whose target a reader would have to guess).
 */
export type TarFailure = 'damaged' | 'cut-short' | 'too-many' | 'link';

function tarFailureText(kind: TarFailure, detail: string, project?: string): string {
  const subject =
    project === undefined ? 'The project archive' : `The project archive of ${project}`;
  switch (kind) {
    case 'damaged':
      return `${subject} is damaged: ${detail}.`;
    case 'cut-short':
      return `${subject} is damaged and cut short: ${detail}.`;
    case 'too-many':
      return `${subject} has ${detail}, far more than a device project.`;
    case 'link':
      return `${subject} holds ${detail}. A device project holds only files and folders.`;
  }
}

/** A tar that cannot be read as one; its text names the project once `of` has been told it. */
export class TarReadError extends Error {
  constructor(
    readonly kind: TarFailure,
    /** What is wrong, without the project: `the header of "pads/" does not match its checksum`. */
    readonly detail: string,
    readonly project?: string,
  ) {
    super(tarFailureText(kind, detail, project));
    this.name = 'TarReadError';
  }

  /** The same failure, told as a failure of the named project. */
  of(project: string): TarReadError {
    return new TarReadError(this.kind, this.detail, project);
  }
}

/** The header's byte sum with the checksum field counted as spaces, unsigned and signed. */
function headerSums(header: Uint8Array): [number, number] {
  let unsigned = 8 * 0x20;
  let signed = 8 * 0x20;
  for (let i = 0; i < TAR_BLOCK; i++) {
    if (i >= 148 && i < 156) continue;
    unsigned += header[i];
    signed += header[i] > 127 ? header[i] - 256 : header[i];
  }
  return [unsigned, signed];
}

/** True when the header's stored checksum is its byte sum (either common way of summing). */
export function headerChecksumMatches(header: Uint8Array): boolean {
  const field = String.fromCharCode(...header.subarray(148, 156)).replace(/[\0 ]+$/g, '');
  const trimmed = field.replace(/^[ \0]+/, '');
  if (!/^[0-7]{1,7}$/.test(trimmed)) return false;
  const stored = parseInt(trimmed, 8);
  const [unsigned, signed] = headerSums(header);
  return stored === unsigned || stored === signed;
}

/** A name a person can read back: no control characters and nothing that failed to decode. */
// eslint-disable-next-line no-control-regex
const isPrintable = (name: string) => !/[\u0000-\u001f\u007f-\u009f\ufffd]/.test(name);

const isZeroBlock = (block: Uint8Array) => block.every((byte) => byte === 0);

/** One member as the walk meets it: its header and where its data lies in the archive. */
export interface TarMember {
  name: string;
  typeflag: string;
  /** The 512 header bytes, a view into the archive. */
  header: Uint8Array;
  /** Byte position of the member's data in the archive. */
  dataStart: number;
  size: number;
}

/**
 * The archive's members in order, up to its end marker (a zero block): the one tar walk. A
 * header whose checksum does not match (or a block that is neither a header nor the end
 * marker) is refused with a `TarReadError`, as is an archive of more than `MAX_TAR_ENTRIES`
 * entries, and one cut short: a header declaring more data than the archive still holds, or
 * bytes that run out before the end marker. The error comes when the walk reaches the fault,
 * after the members before it.
 */
export function* walkTar(archive: Uint8Array): Generator<TarMember, void, undefined> {
  let position = 0;
  let count = 0;
  let lastName: string | undefined;
  for (;;) {
    if (archive.length - position < TAR_BLOCK) throw cutShort(lastName, position);
    const header = archive.subarray(position, position + TAR_BLOCK);
    const name = utf8.decode(nulTerminated(header, 0, 100));
    if (name === '' && isZeroBlock(header)) return;
    if (!headerChecksumMatches(header)) {
      // A damaged header's name is often noise: it is named only when it reads as text.
      const which =
        name === ''
          ? `at byte ${position}`
          : isPrintable(name)
            ? `of ${JSON.stringify(name)}`
            : `of entry ${count + 1} (at byte ${position})`;
      throw new TarReadError('damaged', `the header ${which} does not match its checksum`);
    }
    if (name === '') return;
    if (count >= MAX_TAR_ENTRIES) {
      throw new TarReadError('too-many', `more than ${MAX_TAR_ENTRIES} entries`);
    }
    const typeflag = String.fromCharCode(header[156]);
    const link = LINK_TYPES[typeflag];
    if (link !== undefined) {
      const target = utf8.decode(nulTerminated(header, 157, 100));
      throw new TarReadError(
        'link',
        `${link}: ${JSON.stringify(name)} points to ${JSON.stringify(target)}`,
      );
    }
    const declared = declaredSize(header);
    if (declared === null || declared < 0n) {
      throw new TarReadError(
        'damaged',
        declared === null
          ? `the size of ${JSON.stringify(name)} is not a number`
          : `${JSON.stringify(name)} declares a negative size (${declared} bytes)`,
      );
    }
    const dataStart = position + TAR_BLOCK;
    if (declared > BigInt(archive.length - dataStart)) {
      throw new TarReadError(
        'cut-short',
        `${JSON.stringify(name)} declares ${declared} bytes, but only ${archive.length - dataStart} follow`,
      );
    }
    const size = Number(declared);
    position = dataStart + Math.ceil(size / TAR_BLOCK) * TAR_BLOCK;
    count += 1;
    lastName = name;
    yield { name, typeflag, header, dataStart, size };
  }
}

/**
 * Every entry of the archive in order, each with its own copy of its data and header. What
 * `walkTar` refuses is refused whole: keeping the entries before a cut would pass a part of
 * a project off as the whole.
 */
export function extractTar(archive: Uint8Array): TarEntry[] {
  const entries: TarEntry[] = [];
  for (const { name, typeflag, header, dataStart, size } of walkTar(archive)) {
    const buffer =
      isFileType(typeflag) && size > 0
        ? archive.slice(dataStart, dataStart + size)
        : new Uint8Array(0);
    entries.push({ name, buffer, typeflag, header: header.slice() });
  }
  return entries;
}

function cutShort(lastName: string | undefined, position: number): TarReadError {
  const where =
    lastName !== undefined ? `after ${JSON.stringify(lastName)}` : `at byte ${position}`;
  return new TarReadError('cut-short', `it ends ${where}, before its end marker`);
}

/** The size a saved header announces, read as the walk reads it (-1 when it is no size). */
export function headerSize(header: Uint8Array): number {
  const declared = declaredSize(header);
  return declared === null || declared < 0n ? -1 : Number(declared);
}

function writeAscii(block: Uint8Array, offset: number, text: string): void {
  for (let i = 0; i < text.length; i++) block[offset + i] = text.charCodeAt(i);
}

/** A bare header: name, mode, size, checksum and type; every other byte 0. */
export function buildHeader(entry: TarEntry): Uint8Array {
  const block = new Uint8Array(TAR_BLOCK);
  block.set(utf8Encoder.encode(entry.name).subarray(0, 100), 0);
  const isDirectory = entry.typeflag === TYPE_DIRECTORY;
  const mode = entry.mode ?? (isDirectory ? DIRECTORY_MODE : FILE_MODE);
  writeAscii(block, 100, mode.toString(8).padStart(7, '0'));
  if (entry.buffer.length > 0) writeAscii(block, 124, entry.buffer.length.toString(8));
  block[156] = entry.typeflag.length > 0 ? entry.typeflag.charCodeAt(0) & 0xff : 0;
  const checksum = headerSums(block)[0].toString(8);
  writeAscii(block, 148, checksum);
  block[148 + checksum.length] = 0;
  for (let i = 149 + checksum.length; i < 156; i++) block[i] = 0x20;
  return block;
}

function padded(length: number): number {
  return Math.ceil(length / TAR_BLOCK) * TAR_BLOCK;
}

/** The archive of these entries, allocated once at its final size. */
export function writeTar(entries: readonly TarEntry[]): Uint8Array {
  let total = 2 * TAR_BLOCK;
  for (const entry of entries) total += TAR_BLOCK + padded(entry.buffer.length);
  const out = new Uint8Array(total);
  let position = 0;
  for (const entry of entries) {
    const saved = entry.header;
    const reuse =
      saved !== undefined &&
      saved.length === TAR_BLOCK &&
      headerSize(saved) === entry.buffer.length;
    out.set(reuse ? saved : buildHeader(entry), position);
    position += TAR_BLOCK;
    out.set(entry.buffer, position);
    position += padded(entry.buffer.length);
  }
  return out;
}
