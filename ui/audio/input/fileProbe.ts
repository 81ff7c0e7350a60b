// What a file on the computer says of its audio, read without reading it whole where its
// format allows: a WAV's format, the samples it holds and the device record it carries, from
// its chunk headers (its first 64 KiB, then a header at a time); any other file is read whole
// and asked what it states (no decoding). For checks made before a job reads the files
// themselves, so a drop of long WAVs costs a few small reads per file.
import { readAscii } from '../bytes';
import { parseTngeMetadataBytes, type TngeMetadata } from '../tnge/tngeMetadata';
import { walkRiffChunks } from '../wav/riffChunks';
import { statedSeconds } from './codedLength';
import { readAudioFacts } from './decode';
import { sniffAudioContainer, type AudioContainer } from './formats';

export interface AudioFileProbe {
  container: AudioContainer;
  /** The file's own channel count, when it states one. */
  channels: number | null;
  /** The file's own rate in Hz, when it states one. */
  sampleRate: number | null;
  /** How long it runs, as far as it says without decoding. */
  seconds: number | null;
  /** The device record a WAV carries ("LIST"/"INFO"/"TNGE"), else null. */
  record: TngeMetadata | null;
}

/** The first bytes read of a file: a WAV's headers and record usually lie in them. */
const HEAD_BYTES = 64 * 1024;
/** A list chunk longer than this is no device record's. */
const MAX_LIST_BYTES = 1024 * 1024;
/** Chunk headers looked at in one WAV. */
const MAX_CHUNKS = 64;

const bytesOf = async (file: Blob, start: number, end: number) =>
  new Uint8Array(await file.slice(start, end).arrayBuffer());

const u32 = (bytes: Uint8Array, at: number) =>
  (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24)) >>> 0;

/** The record of a "LIST"/"INFO" chunk read on its own (its 8-byte header first), or null. */
function recordOfList(list: Uint8Array): TngeMetadata | null {
  if (readAscii(list, 8, 4) !== 'INFO') return null;
  for (const sub of walkRiffChunks(list, 12)) {
    if (sub.id !== 'TNGE') continue;
    return sub.dataOffset + sub.size <= list.length
      ? parseTngeMetadataBytes(list.subarray(sub.dataOffset, sub.dataOffset + sub.size))
      : null;
  }
  return null;
}

const u16 = (bytes: Uint8Array, at: number) => bytes[at] | (bytes[at + 1] << 8);

/**
 * A WAV's format, data and record from its chunk headers: each header is read (from the first
 * bytes while it lies in them, else from the file), the format and a list chunk's record are
 * read, the samples never.
 */
async function probeWav(file: Blob, head: Uint8Array): Promise<AudioFileProbe | null> {
  const at = (start: number, end: number) =>
    end <= head.length ? Promise.resolve(head.subarray(start, end)) : bytesOf(file, start, end);
  let fmt: Uint8Array | null = null;
  let data: { start: number; size: number } | null = null;
  let record: TngeMetadata | null = null;
  let position = 12;
  for (let step = 0; step < MAX_CHUNKS && position + 8 <= file.size; step++) {
    const header = await at(position, position + 8);
    const id = readAscii(header, 0, 4);
    const size = u32(header, 4);
    if (id === 'fmt ' && !fmt) fmt = await at(position + 8, position + 8 + Math.min(size, 40));
    else if (id === 'data' && !data) data = { start: position + 8, size };
    else if (id === 'LIST' && !record && size <= MAX_LIST_BYTES) {
      // as the upload reads it: the first list that holds a record whole; one it cannot read is none
      try {
        record = recordOfList(await at(position, position + 8 + size));
      } catch {
        record = null;
      }
    }
    if (fmt && data && record) break;
    position += 8 + size + (size & 1);
  }
  if (!fmt || fmt.length < 16 || !data) return null;
  const channels = u16(fmt, 2);
  const sampleRate = u32(fmt, 4);
  const frameBytes = channels * Math.ceil(u16(fmt, 14) / 8);
  // the samples the file holds, however long its data chunk says it is
  const present = Math.max(0, Math.min(data.size, file.size - data.start));
  return {
    container: 'wav',
    channels,
    sampleRate,
    seconds:
      frameBytes > 0 && sampleRate > 0 ? Math.floor(present / frameBytes) / sampleRate : null,
    record,
  };
}

/**
 * What a file says of its audio; null when it is no audio this program reads (the job that
 * reads it then names why).
 */
export async function probeAudioFile(file: Blob, fileName: string): Promise<AudioFileProbe | null> {
  try {
    const head = await bytesOf(file, 0, HEAD_BYTES);
    if (sniffAudioContainer(head) === 'wav') return await probeWav(file, head);
    const bytes = head.length < HEAD_BYTES ? head : new Uint8Array(await file.arrayBuffer());
    const facts = readAudioFacts(bytes, fileName);
    return {
      container: facts.container,
      channels: facts.channels,
      sampleRate: facts.sampleRate,
      seconds: statedSeconds(bytes, facts),
      record: null,
    };
  } catch {
    return null;
  }
}
