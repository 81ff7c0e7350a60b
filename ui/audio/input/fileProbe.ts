// What a file on the computer says of its audio, read without reading it whole where its
// format allows: a WAV's format, the length its data chunk declares and the device record it
// carries, from its first bytes and the headers of the chunks after its data; any other file
// is read whole and asked what it states (no decoding). For checks made before a job reads
// the files themselves, so a drop of long WAVs costs a few small reads per file.
import { readAscii } from '../bytes';
import { findTngeChunkIn } from '../tnge/tngeReader';
import { parseTngeMetadataBytes, type TngeMetadata } from '../tnge/tngeMetadata';
import { walkRiffChunks } from '../wav/riffChunks';
import { parseWavHeader } from '../wav/wavHeader';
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

/** The first bytes read of a WAV: its format, a record written before its data, the data header. */
const HEAD_BYTES = 256 * 1024;
/** A list chunk after the data longer than this is no device record's. */
const MAX_LIST_BYTES = 1024 * 1024;
/** Chunk headers looked at after the data chunk. */
const MAX_TAIL_CHUNKS = 64;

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

/** The record carried in a list chunk after the data, found from the chunk headers there. */
async function recordAfterData(file: Blob, from: number): Promise<TngeMetadata | null> {
  let at = from;
  for (let step = 0; step < MAX_TAIL_CHUNKS && at + 8 <= file.size; step++) {
    const header = await bytesOf(file, at, at + 8);
    const size = u32(header, 4);
    if (readAscii(header, 0, 4) === 'LIST' && size <= MAX_LIST_BYTES) {
      const record = recordOfList(await bytesOf(file, at, at + 8 + size));
      if (record) return record;
    }
    at += 8 + size + (size & 1);
  }
  return null;
}

/** The record a WAV carries: in its first bytes (read further when it runs past them), else after its data. */
async function wavRecord(
  file: Blob,
  head: Uint8Array,
  dataEnd: number,
): Promise<TngeMetadata | null> {
  const inHead = findTngeChunkIn(head);
  if (!inHead) return recordAfterData(file, dataEnd);
  const { dataOffset, size } = inHead.tnge;
  if (size > MAX_LIST_BYTES) return null;
  const bytes =
    dataOffset + size <= head.length
      ? head.subarray(dataOffset, dataOffset + size)
      : await bytesOf(file, dataOffset, dataOffset + size);
  return bytes.length === size ? parseTngeMetadataBytes(bytes) : null;
}

async function probeWav(file: Blob, head: Uint8Array): Promise<AudioFileProbe | null> {
  const header = parseWavHeader(head);
  if (!header) return null;
  const frameBytes = header.channels * Math.ceil(header.bitsPerSample / 8);
  // the samples the file holds, however long its data chunk says it is
  const present = Math.max(0, Math.min(header.dataSize, file.size - header.dataStart));
  // a record that cannot be read is none, as the upload reads it
  const record = await wavRecord(
    file,
    head,
    header.dataStart + header.dataSize + (header.dataSize & 1),
  ).catch(() => null);
  return {
    container: 'wav',
    channels: header.channels,
    sampleRate: header.sampleRate,
    seconds:
      frameBytes > 0 && header.sampleRate > 0
        ? Math.floor(present / frameBytes) / header.sampleRate
        : null,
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
