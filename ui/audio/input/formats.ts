// The audio files every tool reads: the names and types its pickers and drops take, and the
// container a file's first bytes show (the content decides how it is decoded, not the name).
import { readAscii } from '../bytes';

/** What a file holds, as its first bytes say. */
export type AudioContainer =
  | 'wav'
  | 'aiff'
  | 'flac'
  | 'mp3'
  | 'ogg-vorbis'
  | 'ogg-opus'
  | 'ogg-flac'
  | 'ogg'
  | 'm4a'
  | 'adts'
  | 'webm'
  /** Unrecognised bytes under an audio name: the platform's decoder may still read them. */
  | 'other';

/** Extensions of the files the reader takes, lower case, without the dot. */
export const AUDIO_FILE_EXTENSIONS = [
  'wav',
  'wave',
  'aif',
  'aiff',
  'aifc',
  'flac',
  'mp3',
  'ogg',
  'opus',
  'm4a',
] as const;

const AUDIO_TYPES = [
  'audio/wav',
  'audio/wave',
  'audio/x-wav',
  'audio/vnd.wave',
  'audio/aiff',
  'audio/x-aiff',
  'audio/flac',
  'audio/x-flac',
  'audio/mp3',
  'audio/mpeg',
  'audio/ogg',
  'audio/opus',
  'audio/mp4',
  'audio/x-m4a',
];

/** The file pickers' filter: every extension and type above. */
export const AUDIO_ACCEPT = [...AUDIO_FILE_EXTENSIONS.map((e) => `.${e}`), ...AUDIO_TYPES].join(
  ',',
);

/** The names of the formats, for texts that tell a user what is read. */
export const AUDIO_FORMAT_NAMES = 'WAV, AIFF, FLAC, MP3, Ogg Vorbis, Opus or M4A (AAC)';

const TYPE_SET = new Set(AUDIO_TYPES);
const EXTENSION_SET: ReadonlySet<string> = new Set(AUDIO_FILE_EXTENSIONS);

/** The last extension of a name, lower case, or '' (a name that only starts with a dot has none). */
export function fileExtension(name: string): string {
  const base = name.slice(Math.max(name.lastIndexOf('/'), name.lastIndexOf('\\')) + 1);
  const dot = base.lastIndexOf('.');
  return dot > 0 ? base.slice(dot + 1).toLowerCase() : '';
}

export function isAudioFileName(name: string): boolean {
  return EXTENSION_SET.has(fileExtension(name));
}

/** Whether a picked or dropped file is one the reader takes: by its type or its name. */
export function isAudioFile(file: Pick<File, 'name' | 'type'>): boolean {
  return TYPE_SET.has(file.type) || isAudioFileName(file.name);
}

/** The name without its audio extension (other extensions stay). */
export function stripAudioExtension(name: string): string {
  return isAudioFileName(name) ? name.slice(0, name.lastIndexOf('.')) : name;
}

/** The first Ogg packet's kind: its first bytes name the codec. */
function oggCodec(bytes: Uint8Array): AudioContainer {
  if (bytes.length < 28) return 'ogg';
  const segments = bytes[26];
  const packet = 27 + segments;
  if (readAscii(bytes, packet, 8) === 'OpusHead') return 'ogg-opus';
  if (bytes[packet] === 1 && readAscii(bytes, packet + 1, 6) === 'vorbis') return 'ogg-vorbis';
  if (bytes[packet] === 0x7f && readAscii(bytes, packet + 1, 4) === 'FLAC') return 'ogg-flac';
  return 'ogg';
}

/** An MPEG audio frame header (any layer) or an ADTS header at `at`. */
function mpegSync(bytes: Uint8Array, at: number): 'mp3' | 'adts' | null {
  if (at + 1 >= bytes.length || bytes[at] !== 0xff || (bytes[at + 1] & 0xe0) !== 0xe0) return null;
  const layer = (bytes[at + 1] >> 1) & 3;
  if (layer === 0) return (bytes[at + 1] & 0xf6) === 0xf0 ? 'adts' : null;
  return (bytes[at + 1] & 0x18) === 0x08 ? null : 'mp3'; // version bits 01 are reserved
}

/** Bytes an ID3v2 tag at the start takes, 0 without one. */
export function id3v2Length(bytes: Uint8Array): number {
  if (readAscii(bytes, 0, 3) !== 'ID3' || bytes.length < 10) return 0;
  const size = ((bytes[6] & 127) << 21) | ((bytes[7] & 127) << 14) | ((bytes[8] & 127) << 7);
  return 10 + (size | (bytes[9] & 127)) + (bytes[5] & 0x10 ? 10 : 0);
}

/** The container of a file from its first bytes, or null when they are no audio we know. */
export function sniffAudioContainer(bytes: Uint8Array): AudioContainer | null {
  const head = readAscii(bytes, 0, 4);
  const form = readAscii(bytes, 8, 4);
  if (head === 'RIFF' && form === 'WAVE') return 'wav';
  if (head === 'FORM' && (form === 'AIFF' || form === 'AIFC')) return 'aiff';
  if (head === 'fLaC') return 'flac';
  if (head === 'OggS') return oggCodec(bytes);
  if (readAscii(bytes, 4, 4) === 'ftyp') return 'm4a';
  if (bytes[0] === 0x1a && bytes[1] === 0x45 && bytes[2] === 0xdf && bytes[3] === 0xa3)
    return 'webm';
  const tag = id3v2Length(bytes);
  if (tag > 0) return mpegSync(bytes, tag) ?? (bytes.length <= tag ? 'mp3' : null);
  return mpegSync(bytes, 0);
}
