// RIFF/WAVE header reading: the format chunk (plain or WAVE_FORMAT_EXTENSIBLE) and the
// position of the sample data. Reasons for refusing a file are logged, never thrown.
import { sessionLog } from '../../core/diagnostics/sessionLog';
import { type ByteSource, readAscii, toBytes, viewOf } from '../bytes';
import { walkRiffChunks } from './riffChunks';
import { isUsableChannelCount, isUsableSampleRate } from './layoutLimits';

export interface WavHeaderInfo {
  /** 1 integer PCM, 3 IEEE float, or the sub-format code of an extensible file. */
  audioFormat: number;
  channels: number;
  sampleRate: number;
  bitsPerSample: number;
  dataStart: number;
  /** dataStart + dataSize; not clipped to the file length. */
  dataEnd: number;
  dataSize: number;
  formatString: string;
  /** 0 unless the file is extensible. */
  channelMask: number;
}

export const WAVE_FORMAT_PCM = 1;
export const WAVE_FORMAT_IEEE_FLOAT = 3;
export const WAVE_FORMAT_EXTENSIBLE = 65534;

/** Bytes 2–15 of every standard sub-format GUID (bytes 0–1 hold the format code). */
const CANONICAL_GUID_SUFFIX = [
  0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71,
];

export function wavFormatString(audioFormat: number, bitsPerSample: number): string {
  if (audioFormat === WAVE_FORMAT_IEEE_FLOAT) return `f${bitsPerSample}`;
  switch (bitsPerSample) {
    case 8:
      return 'u8';
    case 16:
      return 's16';
    case 24:
      return 's24';
    case 32:
      return 's32';
    default:
      return `s${bitsPerSample}`;
  }
}

function refuse(reason: string): null {
  sessionLog('error', `[parseWavHeader] ${reason}`);
  return null;
}

export function parseWavHeader(source: ByteSource): WavHeaderInfo | null {
  const bytes = toBytes(source);
  if (bytes.length < 12) return refuse('Too short for a RIFF/WAVE header');
  if (readAscii(bytes, 0) !== 'RIFF') return refuse('Not a RIFF file');
  if (readAscii(bytes, 8) !== 'WAVE') return refuse('Not a WAVE file');

  const view = viewOf(bytes);
  let audioFormat = 0;
  let channels = 0;
  let sampleRate = 0;
  let bitsPerSample = 0;
  let channelMask = 0;
  let dataStart = -1;
  let dataSize = 0;
  let fmtSeen = false;

  // RIFF sets no chunk order: a "fmt " after the data chunk describes it as well as one before.
  // The walk stops once it has both (the first data chunk; the last "fmt " before it, else the
  // first after it).
  for (const chunk of walkRiffChunks(bytes, 12)) {
    const pos = chunk.headerOffset;
    if (chunk.id === 'fmt ') {
      fmtSeen = true;
      if (pos + 24 > bytes.length) return refuse('Truncated fmt chunk');
      audioFormat = view.getUint16(pos + 8, true);
      channels = view.getUint16(pos + 10, true);
      sampleRate = view.getUint32(pos + 12, true);
      bitsPerSample = view.getUint16(pos + 22, true);
      if (audioFormat === WAVE_FORMAT_EXTENSIBLE && chunk.size >= 40) {
        const data = chunk.dataOffset;
        if (data + 24 <= bytes.length) channelMask = view.getUint32(data + 20, true);
        const guid = data + 24;
        if (guid + 16 <= bytes.length) {
          for (let i = 0; i < CANONICAL_GUID_SUFFIX.length; i++) {
            if (bytes[guid + 2 + i] !== CANONICAL_GUID_SUFFIX[i]) {
              return refuse(
                'WAVE_FORMAT_EXTENSIBLE rejected: subformat GUID suffix does not match canonical KSDATAFORMAT_SUBTYPE',
              );
            }
          }
          audioFormat = view.getUint16(guid, true);
        }
      }
      if (dataStart >= 0) break;
    } else if (chunk.id === 'data' && dataStart < 0) {
      dataStart = chunk.dataOffset;
      dataSize = chunk.size;
      if (fmtSeen) break;
    }
  }

  if (dataStart < 0 || dataSize === 0) return refuse('No data chunk found');
  return {
    audioFormat,
    channels,
    sampleRate,
    bitsPerSample,
    dataStart,
    dataEnd: dataStart + dataSize,
    dataSize,
    formatString: wavFormatString(audioFormat, bitsPerSample),
    channelMask,
  };
}

/**
 * A header whose layout cannot describe playable audio: no channels or more than any
 * buffer holds, no sample rate or one outside the span audio engines accept. Such a file
 * is refused rather than turned into an unplayable file downstream.
 */
export function hasUsableLayout(header: WavHeaderInfo, tag: string): boolean {
  if (isUsableChannelCount(header.channels) && isUsableSampleRate(header.sampleRate)) return true;
  sessionLog(
    'error',
    `[${tag}] Invalid WAV layout (channels = ${header.channels}, sampleRate = ${header.sampleRate})`,
  );
  return false;
}

/** `parseWavHeader` restricted to integer PCM with a usable layout. */
export function parseWavFile(source: ByteSource): WavHeaderInfo | null {
  const header = parseWavHeader(source);
  if (!header) return null;
  if (header.audioFormat !== WAVE_FORMAT_PCM) {
    sessionLog('error', `[parseWavFile] Not PCM format (audioFormat = ${header.audioFormat} )`);
    return null;
  }
  return hasUsableLayout(header, 'parseWavFile') ? header : null;
}

/** A copy of the data chunk's bytes, clipped to the bytes actually present. */
export function extractWavPcm(
  source: ByteSource,
  header?: WavHeaderInfo | null,
): Uint8Array | null {
  const bytes = toBytes(source);
  const info = header ?? parseWavFile(bytes);
  if (!info) return null;
  const start = Math.min(info.dataStart, bytes.length);
  const end = Math.min(info.dataEnd, bytes.length);
  return bytes.slice(start, end);
}
