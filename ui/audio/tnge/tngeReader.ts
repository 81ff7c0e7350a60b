// Readers of TNGE WAV files: the metadata JSON in "LIST"/"INFO"/"TNGE", and the data chunk.
import { sessionLog } from '../../core/diagnostics/sessionLog';
import { errorLogText } from '../../core/diagnostics/errors';
import { type ByteSource, readAscii, toBytes } from '../bytes';
import { type RiffChunk, walkRiffChunks } from '../wav/riffChunks';
import { normaliseBpmTimeMode } from './bpm';
import { type TngeMetadata, parseTngeMetadataBytes } from './tngeMetadata';

/**
 * The first "TNGE" sub-chunk of a "LIST"/"INFO" chunk, with that list chunk; throws on a
 * malformed file.
 */
export function findTngeChunkIn(bytes: Uint8Array): { list: RiffChunk; tnge: RiffChunk } | null {
  if (bytes.length < 12 || readAscii(bytes, 0) !== 'RIFF') throw new Error('Not a RIFF file');
  if (readAscii(bytes, 8) !== 'WAVE') throw new Error('Not a WAVE file');
  for (const chunk of walkRiffChunks(bytes, 12)) {
    if (chunk.id !== 'LIST' || readAscii(bytes, chunk.dataOffset) !== 'INFO') continue;
    const listEnd = chunk.dataOffset + chunk.size;
    for (const sub of walkRiffChunks(bytes, chunk.headerOffset + 12, listEnd)) {
      if (sub.id === 'TNGE') return { list: chunk, tnge: sub };
    }
  }
  return null;
}

const findTngeChunk = (bytes: Uint8Array): RiffChunk | null => findTngeChunkIn(bytes)?.tnge ?? null;

function readTngeMetadataNow(bytes: Uint8Array): TngeMetadata | null {
  try {
    const chunk = findTngeChunk(bytes);
    if (!chunk) return null;
    if (chunk.dataOffset + chunk.size > bytes.length) {
      throw new Error(`TNGE chunk of ${chunk.size} bytes runs past the end of the file`);
    }
    return parseTngeMetadataBytes(bytes.subarray(chunk.dataOffset, chunk.dataOffset + chunk.size));
  } catch (error) {
    sessionLog('error', `[TNGE] Error extracting TNGE metadata: ${errorLogText(error)}`);
    return null;
  }
}

/**
 * The bytes of a WAV's "TNGE" record as the file holds them (trailing zero bytes dropped): null
 * when it has none, `cut` when the chunk runs past the end of the file.
 */
export function tngeChunkBytes(bytes: Uint8Array): Uint8Array | 'cut' | null {
  let chunk: RiffChunk | null;
  try {
    chunk = findTngeChunk(bytes);
  } catch {
    return null;
  }
  if (!chunk) return null;
  if (chunk.dataOffset + chunk.size > bytes.length) return 'cut';
  let end = chunk.dataOffset + chunk.size;
  while (end > chunk.dataOffset && bytes[end - 1] === 0) end--;
  return bytes.subarray(chunk.dataOffset, end);
}

/** `readTngeMetadata` for bytes already in memory, answered at once. */
export function readTngeMetadataFromBytes(bytes: Uint8Array): TngeMetadata | null {
  return readTngeMetadataNow(bytes);
}

/** The parsed "TNGE" JSON of a WAV file, or null (faults are logged, never thrown). */
export async function readTngeMetadata(source: ByteSource): Promise<TngeMetadata | null> {
  return readTngeMetadataNow(toBytes(source));
}

/** `readTngeMetadata` with "sound.bpm" and "time.mode" made consistent. */
export async function readTngeMetadataNormalised(source: ByteSource): Promise<TngeMetadata | null> {
  const metadata = readTngeMetadataNow(toBytes(source));
  if (!metadata) return null;
  const tempo = normaliseBpmTimeMode(metadata['sound.bpm'], metadata['time.mode']);
  if (tempo.bpm === undefined) delete metadata['sound.bpm'];
  else metadata['sound.bpm'] = tempo.bpm;
  if (tempo.timeMode === 'off') delete metadata['time.mode'];
  else metadata['time.mode'] = 'bpm';
  return metadata;
}

export function hasTngeChunk(source: ByteSource): boolean {
  try {
    return findTngeChunk(toBytes(source)) !== null;
  } catch {
    return false;
  }
}

export interface WavDataChunk {
  /** A view (not a copy) of the data chunk's declared bytes. */
  audioData: Uint8Array;
  offset: number;
  size: number;
}

/** The first "data" chunk (the RIFF header is not checked), or null. */
export function extractWavDataChunk(source: ByteSource): WavDataChunk | null {
  const bytes = toBytes(source);
  for (const chunk of walkRiffChunks(bytes, 12)) {
    if (chunk.id !== 'data') continue;
    if (chunk.dataOffset + chunk.size > bytes.length) {
      sessionLog(
        'error',
        `[TNGE] Error extracting audio data: data chunk of ${chunk.size} bytes runs past the end of the file`,
      );
      return null;
    }
    return {
      audioData: bytes.subarray(chunk.dataOffset, chunk.dataOffset + chunk.size),
      offset: chunk.dataOffset,
      size: chunk.size,
    };
  }
  return null;
}
