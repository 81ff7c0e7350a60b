// The AIFF / AIFF-C header chunks the editor's loader needs: "COMM" and "MARK".
// All fields are big-endian; "sowt" marks little-endian 16-bit sample data.
import { sessionLog } from '../../core/sessionLog';
import { readExtended80 } from './extended80';

export interface AiffCommInfo {
  channels: number;
  numSampleFrames: number;
  bitDepth: number;
  sampleRate: number;
  isLittleEndian: boolean;
  isFloat: boolean;
  compressionType: string;
}

export interface AiffMarker {
  id: number;
  position: number;
  name: string;
}

const STANDARD_RATES = [8000, 11025, 16000, 22050, 44100, 48000, 88200, 96000, 176400, 192000];
const FALLBACK_RATE = 44100;

/** Snaps a decoded rate to the nearby standard rate (within 5 %), or repairs nonsense. */
export function snapAiffSampleRate(rate: number): number {
  // A non-finite rate (an exponent of all ones) can never be played: treat it as invalid.
  if (!Number.isFinite(rate)) {
    sessionLog(
      'warn',
      `[AIF PARSER] Invalid sample rate detected: ${rate}Hz. Using fallback ${FALLBACK_RATE}Hz.`,
    );
    return FALLBACK_RATE;
  }
  for (const standard of STANDARD_RATES) {
    if (Math.abs(rate - standard) <= 0.05 * standard) return standard;
  }
  if (rate > 70000 && rate < 80000) {
    sessionLog('warn', `[AIF PARSER] Unusual sample rate ${rate}Hz detected, using 48000Hz`);
    return 48000;
  }
  if (rate > 40000 && rate < 50000) {
    sessionLog('warn', `[AIF PARSER] Unusual sample rate ${rate}Hz detected, using 44100Hz`);
    return 44100;
  }
  const magnitude = Math.abs(rate);
  if (magnitude < 8000 || magnitude > 192000) {
    sessionLog(
      'warn',
      `[AIF PARSER] Invalid sample rate detected: ${rate}Hz. Using fallback ${FALLBACK_RATE}Hz.`,
    );
    return FALLBACK_RATE;
  }
  return magnitude;
}

function asciiAt(buffer: ArrayBufferLike, offset: number, length: number): string {
  return String.fromCharCode(...new Uint8Array(buffer, offset, length));
}

/**
 * Reads a "COMM" chunk whose data starts at `offset` of `view` (over `buffer`).
 * Throws "COMM chunk too small" when the chunk (declared or present) cannot hold it.
 */
export function parseAiffCommChunk(
  view: DataView,
  buffer: ArrayBufferLike,
  offset: number,
  chunkSize: number,
  formType: string,
): AiffCommInfo {
  // The declared size is not trusted: the fields must also be present in the bytes.
  if (chunkSize < 18 || offset < 0 || offset + 18 > view.byteLength)
    throw new Error('COMM chunk too small');
  const info: AiffCommInfo = {
    channels: view.getInt16(offset, false),
    numSampleFrames: view.getUint32(offset + 2, false),
    bitDepth: view.getInt16(offset + 6, false),
    sampleRate: snapAiffSampleRate(readExtended80(view, offset + 8)),
    isLittleEndian: false,
    isFloat: false,
    compressionType: 'NONE',
  };
  if (formType !== 'AIFC' || chunkSize < 22 || offset + 22 > view.byteLength) return info;

  const type = asciiAt(buffer, view.byteOffset + offset + 18, 4);
  info.compressionType = type;
  switch (type) {
    case 'NONE':
    case 'twos':
      break;
    case 'sowt':
      info.isLittleEndian = true;
      info.bitDepth = 16;
      break;
    case 'fl32':
      info.isFloat = true;
      info.bitDepth = 32;
      break;
    case 'fl64':
      info.isFloat = true;
      info.bitDepth = 64;
      break;
    case 'ulaw':
      sessionLog('warn', '[AIF PARSER] μ-law compression detected, may not decode correctly');
      break;
    case 'alaw':
      sessionLog('warn', '[AIF PARSER] A-law compression detected, may not decode correctly');
      break;
    default:
      sessionLog(
        'warn',
        `[AIF PARSER] Unknown compression type: ${type}, treating as uncompressed PCM`,
      );
  }
  return info;
}

/** Reads the markers of a "MARK" chunk whose data starts at `offset`, as far as they fit. */
export function parseAiffMarkers(
  view: DataView,
  buffer: ArrayBufferLike,
  offset: number,
): AiffMarker[] {
  const markers: AiffMarker[] = [];
  if (offset < 0 || offset + 2 > view.byteLength) return markers;
  const count = view.getUint16(offset, false);
  let position = offset + 2;
  for (let index = 0; index < count; index++) {
    if (position + 7 > view.byteLength) {
      sessionLog('warn', `[AIF PARSER] MARK chunk truncated at marker ${index}`);
      break;
    }
    const nameLength = view.getUint8(position + 6);
    if (position + 7 + nameLength > view.byteLength) {
      sessionLog('warn', '[AIF PARSER] MARK chunk truncated during marker name read');
      break;
    }
    markers.push({
      id: view.getInt16(position, false),
      position: view.getUint32(position + 2, false),
      name: asciiAt(buffer, view.byteOffset + position + 7, nameLength),
    });
    position += 7 + nameLength + (nameLength % 2 === 0 ? 1 : 0);
  }
  return markers;
}
