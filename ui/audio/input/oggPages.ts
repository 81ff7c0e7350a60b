// Ogg pages as the audio input reads them: the granule position that ends a stream, and a
// Vorbis stream shorter than one page given the page layout of a longer one before the
// platform's decoder reads it. Every read is of headers that lie inside the file.

const CAPTURE = 0x5367674f; // "OggS", little-endian
const CONTINUED = 0x01;
const FIRST = 0x02;
const LAST = 0x04;
const VORBIS_HEADER_PACKETS = 3;
/** A page is at most 27 + 255 + 255 × 255 bytes. */
const LARGEST_PAGE = 65_307;

const u32le = (b: Uint8Array, at: number) =>
  (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24)) >>> 0;

interface OggPage {
  at: number;
  flags: number;
  serial: number;
  /** The lacing values: a value under 255 ends a packet. */
  lacing: Uint8Array;
  /** Where the page's packet data starts, and where the page ends. */
  bodyAt: number;
  end: number;
}

function pageAt(b: Uint8Array, at: number): OggPage | null {
  if (at + 27 > b.length || u32le(b, at) !== CAPTURE || b[at + 4] !== 0) return null;
  const bodyAt = at + 27 + b[at + 26];
  if (bodyAt > b.length) return null;
  const lacing = b.subarray(at + 27, bodyAt);
  const end = bodyAt + lacing.reduce((sum, value) => sum + value, 0);
  if (end > b.length) return null;
  return { at, flags: b[at + 5], serial: u32le(b, at + 14), lacing, bodyAt, end };
}

/** The granule position of the stream's last page (its serial number that of the first). */
export function lastOggGranule(b: Uint8Array): number | null {
  const serial = u32le(b, 14);
  // The last page starts within a page's length of the end.
  for (let at = b.length - 27; at >= Math.max(0, b.length - LARGEST_PAGE - 27); at--) {
    if (u32le(b, at) !== CAPTURE || b[at + 4] !== 0 || u32le(b, at + 14) !== serial) continue;
    // -1 marks a page on which no packet ends; an earlier page then holds the position.
    if (u32le(b, at + 6) === 0xffffffff && u32le(b, at + 10) === 0xffffffff) continue;
    const granule = u32le(b, at + 6) + u32le(b, at + 10) * 2 ** 32;
    return Number.isSafeInteger(granule) ? granule : null;
  }
  return null;
}

/** A Vorbis stream's first packet: type 1, "vorbis". */
const isVorbisIdentification = (packet: Uint8Array) =>
  packet.length >= 7 &&
  packet[0] === 1 &&
  String.fromCharCode(...packet.subarray(1, 7)) === 'vorbis';

/** The CRC of an Ogg page: polynomial 0x04C11DB7, most significant bit first, no inversion. */
const CRC_TABLE = Uint32Array.from({ length: 256 }, (_, n) => {
  let c = n << 24;
  for (let k = 0; k < 8; k++) c = c & 0x80000000 ? (c << 1) ^ 0x04c11db7 : c << 1;
  return c >>> 0;
});

/** Writes the page's checksum into its header (the field counts as zero while summing). */
function sealPage(page: Uint8Array): Uint8Array {
  page.fill(0, 22, 26);
  let crc = 0;
  for (const byte of page) crc = ((crc << 8) ^ CRC_TABLE[((crc >>> 24) ^ byte) & 0xff]) >>> 0;
  new DataView(page.buffer, page.byteOffset).setUint32(22, crc, true);
  return page;
}

/** A page of `source`'s header with these lacing values and packet data. */
function pageWith(
  source: Uint8Array,
  header: { flags: number; granule: Uint8Array; sequence: number },
  lacing: Uint8Array,
  body: Uint8Array,
): Uint8Array {
  const page = new Uint8Array(27 + lacing.length + body.length);
  page.set(source.subarray(0, 27));
  page[5] = header.flags;
  page.set(header.granule, 6);
  new DataView(page.buffer).setUint32(18, header.sequence, true);
  page[26] = lacing.length;
  page.set(lacing, 27);
  page.set(body, 27 + lacing.length);
  return sealPage(page);
}

/**
 * A Vorbis stream whose audio lies on one page, the file's last, with that page split after
 * its first audio packet (which gives no audio: granule position 0), as a longer stream's
 * pages lie. The web engines' Ogg reader (FFmpeg's) trims a stream's end by the durations of
 * its last page's packets and counts one for that first packet; with a page of its own the
 * first packet is counted where a longer stream's is, and the stream ends at its granule
 * position instead of 128 frames short (10,897 of 11,025 frames for a quarter second at
 * 44.1 kHz). Anything else (several logical streams, audio over several pages, a layout
 * read otherwise) comes back as it was; so do the packets, which are not changed.
 */
export function withFirstVorbisPacketOnItsOwnPage(b: Uint8Array): Uint8Array {
  const head = pageAt(b, 0);
  if (!head || !isVorbisIdentification(b.subarray(head.bodyAt, head.end))) return b;
  let packets = 0;
  let serial: number | null = null;
  for (let page = pageAt(b, 0); page; page = pageAt(b, page.end)) {
    if (serial !== null && page.serial !== serial) return b;
    serial = page.serial;
    const { lacing } = page;
    let audio = -1;
    for (let i = 0; i < lacing.length && audio < 0; i++) {
      if (packets >= VORBIS_HEADER_PACKETS) audio = i;
      else if (lacing[i] < 255) packets++;
    }
    if (audio < 0) continue;
    // The first audio packet starts here: it must end here too, with more after it, on the
    // file's last page.
    let ends = audio;
    while (ends < lacing.length && lacing[ends] === 255) ends++;
    if (!(page.flags & LAST) || page.end !== b.length || ends >= lacing.length - 1) return b;
    const split = ends + 1;
    const bodySplit = page.bodyAt + lacing.subarray(0, split).reduce((sum, v) => sum + v, 0);
    const source = b.subarray(page.at, page.at + 27);
    const sequence = u32le(b, page.at + 18);
    const first = pageWith(
      source,
      { flags: page.flags & (CONTINUED | FIRST), granule: new Uint8Array(8), sequence },
      lacing.subarray(0, split),
      b.subarray(page.bodyAt, bodySplit),
    );
    const rest = pageWith(
      source,
      { flags: LAST, granule: b.subarray(page.at + 6, page.at + 14), sequence: sequence + 1 },
      lacing.subarray(split),
      b.subarray(bodySplit, page.end),
    );
    const out = new Uint8Array(page.at + first.length + rest.length);
    out.set(b.subarray(0, page.at));
    out.set(first, page.at);
    out.set(rest, page.at + first.length);
    return out;
  }
  return b;
}
