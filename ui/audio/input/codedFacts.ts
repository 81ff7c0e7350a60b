// The rate, channels and (where stated) length of a file the platform's decoder reads, from its
// header alone: FLAC's stream info, the first Ogg packet (Vorbis, Opus, FLAC), the first MPEG
// audio or ADTS frame, and an MP4's audio sample entry. FLAC states its length exactly, an Ogg
// stream by its last page's granule position; a header that says nothing leaves the fields
// empty, and the decode decides.
import { readAscii } from '../bytes';
import type { AudioInputFacts } from './facts';
import { type AudioContainer, id3v2Length } from './formats';
import { lastOggGranule } from './oggPages';

type Coded = Pick<AudioInputFacts, 'sampleRate' | 'bitDepth' | 'channels' | 'frames'>;

const NOTHING: Coded = { sampleRate: null, bitDepth: null, channels: null, frames: null };

const u32be = (b: Uint8Array, at: number) =>
  ((b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]) >>> 0;
const u32le = (b: Uint8Array, at: number) =>
  (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24)) >>> 0;

/** A FLAC STREAMINFO block's body at `at`. */
function streamInfo(b: Uint8Array, at: number): Coded {
  if (at + 18 > b.length) return NOTHING;
  const rate = (b[at + 10] << 12) | (b[at + 11] << 4) | (b[at + 12] >> 4);
  const channels = ((b[at + 12] >> 1) & 7) + 1;
  const bits = (((b[at + 12] & 1) << 4) | (b[at + 13] >> 4)) + 1;
  const frames = (b[at + 13] & 15) * 2 ** 32 + u32be(b, at + 14);
  return { sampleRate: rate || null, bitDepth: bits, channels, frames: frames || null };
}

/**
 * An Ogg stream's length: the last page's granule position, less Opus's pre-skip. The decoder
 * must give no more (an older web engine keeps Vorbis's end padding).
 */
function oggFrames(b: Uint8Array, preSkip = 0): number | null {
  const granule = lastOggGranule(b);
  return granule !== null && granule > preSkip ? granule - preSkip : null;
}

function oggFacts(b: Uint8Array, container: AudioContainer): Coded {
  if (b.length < 28) return NOTHING;
  const p = 27 + b[26];
  if (container === 'ogg-vorbis' && p + 16 <= b.length) {
    return {
      sampleRate: u32le(b, p + 12) || null,
      bitDepth: null,
      channels: b[p + 11],
      frames: oggFrames(b),
    };
  }
  // Opus always decodes at 48 kHz, whatever input rate the header remembers.
  if (container === 'ogg-opus' && p + 12 <= b.length) {
    const preSkip = b[p + 10] | (b[p + 11] << 8);
    return { sampleRate: 48000, bitDepth: null, channels: b[p + 9], frames: oggFrames(b, preSkip) };
  }
  if (container === 'ogg-flac' && readAscii(b, p + 9, 4) === 'fLaC') return streamInfo(b, p + 17);
  return NOTHING;
}

const MPEG1_RATES = [44100, 48000, 32000];
const ADTS_RATES = [
  96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350,
];

function mpegFacts(b: Uint8Array, container: AudioContainer): Coded {
  const at = id3v2Length(b);
  if (at + 4 > b.length) return NOTHING;
  if (container === 'adts') {
    const rate = ADTS_RATES[(b[at + 2] >> 2) & 15];
    const channels = ((b[at + 2] & 1) << 2) | (b[at + 3] >> 6);
    return { sampleRate: rate ?? null, bitDepth: null, channels: channels || null, frames: null };
  }
  const version = (b[at + 1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  const base = MPEG1_RATES[(b[at + 2] >> 2) & 3];
  if (base === undefined || version === 1) return NOTHING;
  const rate = version === 3 ? base : version === 2 ? base / 2 : base / 4;
  return { sampleRate: rate, bitDepth: null, channels: b[at + 3] >> 6 === 3 ? 1 : 2, frames: null };
}

interface Box {
  type: string;
  /** Where the box's header begins. */
  at: number;
  start: number;
  end: number;
}

function* boxes(b: Uint8Array, from: number, to: number): Generator<Box> {
  let at = from;
  while (at + 8 <= to) {
    let size = u32be(b, at);
    let body = at + 8;
    if (size === 1 && at + 16 <= to) {
      size = u32be(b, at + 8) * 2 ** 32 + u32be(b, at + 12);
      body = at + 16;
    } else if (size === 0) size = to - at;
    if (size < body - at) return;
    yield { type: readAscii(b, at + 4, 4), at, start: body, end: Math.min(to, at + size) };
    at += size;
  }
}

const child = (b: Uint8Array, parent: Box, type: string) =>
  [...boxes(b, parent.start, parent.end)].find((x) => x.type === type);

/** The first sound track and its media box. */
function soundTrack(b: Uint8Array): { trak: Box; mdia: Box } | undefined {
  const moov = [...boxes(b, 0, b.length)].find((x) => x.type === 'moov');
  if (!moov) return undefined;
  for (const trak of boxes(b, moov.start, moov.end)) {
    if (trak.type !== 'trak') continue;
    const mdia = child(b, trak, 'mdia');
    const hdlr = mdia && child(b, mdia, 'hdlr');
    if (mdia && hdlr && readAscii(b, hdlr.start + 8, 4) === 'soun') return { trak, mdia };
  }
  return undefined;
}

const soundMedia = (b: Uint8Array) => soundTrack(b)?.mdia;

/** The first sound track's length in seconds from its media header (with the encoder's padding). */
export function mp4Seconds(b: Uint8Array): number | null {
  const mdia = soundMedia(b);
  const mdhd = mdia && child(b, mdia, 'mdhd');
  const v1 = mdhd !== undefined && b[mdhd.start] === 1;
  if (!mdhd || mdhd.start + (v1 ? 32 : 20) > mdhd.end) return null;
  const scale = u32be(b, mdhd.start + (v1 ? 20 : 12));
  const duration = v1
    ? u32be(b, mdhd.start + 24) * 2 ** 32 + u32be(b, mdhd.start + 28)
    : u32be(b, mdhd.start + 16);
  return scale > 0 && duration > 0 ? duration / scale : null;
}

/** The text of an iTunes "iTunSMPB" tag in the movie's metadata (iTunes' or QuickTime keys). */
function itunesGaplessText(b: Uint8Array): string | null {
  const moov = [...boxes(b, 0, b.length)].find((x) => x.type === 'moov');
  const udta = moov && child(b, moov, 'udta');
  const meta = udta && child(b, udta, 'meta');
  if (!meta) return null;
  // iTunes' meta box carries a version and flags; QuickTime's starts with its children.
  const body = {
    ...meta,
    start: meta.start + (readAscii(b, meta.start + 4, 4) === 'hdlr' ? 0 : 4),
  };
  const ilst = child(b, body, 'ilst');
  if (!ilst) return null;
  const keysBox = child(b, body, 'keys');
  const keys: string[] = [];
  if (keysBox) {
    for (let at = keysBox.start + 8; at + 8 <= keysBox.end;) {
      const size = u32be(b, at);
      if (size < 8) break;
      keys.push(readAscii(b, at + 8, size - 8));
      at += size;
    }
  }
  const text = (box: Box | undefined, skip: number) =>
    box ? new TextDecoder().decode(b.subarray(box.start + skip, box.end)) : null;
  for (const item of boxes(b, ilst.start, ilst.end)) {
    const index = u32be(b, item.at + 4); // a QuickTime item's type is its key's number
    const named =
      item.type === '----'
        ? text(child(b, item, 'name'), 4)
        : index >= 1 && index <= keys.length
          ? keys[index - 1]
          : null;
    if (named === 'iTunSMPB') return text(child(b, item, 'data'), 8);
  }
  return null;
}

/**
 * What an MP4's AAC holds besides the song, from its iTunes gapless data: the song's frames,
 * and the encoder's priming that a decoder keeps when no edit list leaves it out (the web
 * engines keep it then). Null without such data.
 */
export function mp4GaplessTrim(b: Uint8Array): { skip: number; frames: number } | null {
  const fields = itunesGaplessText(b)?.trim().split(/\s+/);
  if (!fields || fields.length < 4) return null;
  const [delay, frames] = [parseInt(fields[1], 16), parseInt(fields[3], 16)];
  if (!Number.isSafeInteger(delay) || !Number.isSafeInteger(frames) || frames <= 0) return null;
  return { skip: editListSkips(b) ? 0 : delay, frames };
}

/** Whether the first sound track's edit list starts past the media's beginning (its priming). */
function editListSkips(b: Uint8Array): boolean {
  const trak = soundTrack(b)?.trak;
  const edts = trak && child(b, trak, 'edts');
  const elst = edts && child(b, edts, 'elst');
  if (!elst || elst.start + 8 > elst.end) return false;
  const v1 = b[elst.start] === 1;
  const count = u32be(b, elst.start + 4);
  const entry = v1 ? 20 : 12;
  for (let i = 0, at = elst.start + 8; i < count && at + entry <= elst.end; i++, at += entry) {
    // the media time; -1 (all bits set) marks an empty edit
    const high = v1 ? u32be(b, at + 8) : 0;
    const low = u32be(b, at + (v1 ? 12 : 4));
    const empty = low === 0xffffffff && (!v1 || high === 0xffffffff);
    if (!empty && (high > 0 || low > 0)) return true;
  }
  return false;
}

/** The first sound track's sample entry: its channels and (16.16) rate. */
function mp4Facts(b: Uint8Array): Coded {
  const mdia = soundMedia(b);
  if (mdia) {
    const stbl = ['minf', 'stbl'].reduce<Box | undefined>(
      (box, t) => box && child(b, box, t),
      mdia,
    );
    const stsd = stbl && child(b, stbl, 'stsd');
    const entry = stsd && [...boxes(b, stsd.start + 8, stsd.end)][0];
    if (!entry || entry.start + 28 > entry.end) return NOTHING;
    const channels = (b[entry.start + 16] << 8) | b[entry.start + 17];
    const rate = (b[entry.start + 24] << 8) | b[entry.start + 25];
    return { sampleRate: rate || null, bitDepth: null, channels: channels || null, frames: null };
  }
  return NOTHING;
}

/** Facts of a container the platform decodes; nothing here throws. */
export function codedFacts(bytes: Uint8Array, container: AudioContainer): AudioInputFacts {
  let coded = NOTHING;
  if (container === 'flac')
    coded = readAscii(bytes, 0, 4) === 'fLaC' ? streamInfo(bytes, 8) : NOTHING;
  else if (container.startsWith('ogg')) coded = oggFacts(bytes, container);
  else if (container === 'mp3' || container === 'adts') coded = mpegFacts(bytes, container);
  else if (container === 'm4a') coded = mp4Facts(bytes);
  // FLAC in MP4 and Ogg states its depth; lossy codecs have none.
  return { container, ...coded, isFloat: false, rootNote: null, loop: null, channelMask: 0 };
}
