// The project settings member: tempo and the four groups' mixer parameters.
import { decodeTempo, readF32, writeF32, writeF32Kept, writeU8 } from './littleEndian';
import type { ProjectSettings } from './projectModel';

export const MIN_SETTINGS_SIZE = 220;
const DEFAULT_SETTINGS_SIZE = 222;
const PARAMS_OFFSET = 24;
const PARAM_COUNT = 48;
const TRAILER_OFFSET = 216;
const TRAILING_OFFSET = 220;

export function decodeSettings(bytes: Uint8Array): ProjectSettings {
  if (bytes.length < MIN_SETTINGS_SIZE) {
    throw new Error(`Invalid settings file size: ${bytes.length} bytes (expected 220-222)`);
  }
  const stored = readF32(bytes, 4);
  let bpm = decodeTempo(stored);
  if (bpm === null) {
    if (!Object.is(stored, 0)) {
      console.warn(
        `[decodeSettings] Project BPM bytes 4-7 held ${stored}; normalised to 0 and downstream will fall back to a safe default.`,
      );
    }
    bpm = 0;
  }
  const params: number[] = [];
  for (let i = 0; i < PARAM_COUNT && PARAMS_OFFSET + 4 * i + 4 <= bytes.length; i++) {
    params.push(readF32(bytes, PARAMS_OFFSET + 4 * i));
  }
  return {
    bpm,
    params,
    trailer: readF32(bytes, TRAILER_OFFSET),
    trailingBytes:
      bytes.length >= TRAILING_OFFSET + 2
        ? [bytes[TRAILING_OFFSET], bytes[TRAILING_OFFSET + 1]]
        : [0, 0],
    rawBytes: bytes.slice(),
  };
}

export function encodeSettings(settings: ProjectSettings): Uint8Array {
  const out = settings.rawBytes ? settings.rawBytes.slice() : new Uint8Array(DEFAULT_SETTINGS_SIZE);
  const storedTempo = out.length >= 8 ? decodeTempo(readF32(out, 4)) : null;
  if (storedTempo === null || storedTempo !== settings.bpm) writeF32(out, 4, settings.bpm);
  for (let i = 0; i < PARAM_COUNT; i++) {
    writeF32Kept(out, PARAMS_OFFSET + 4 * i, settings.params[i] ?? 0);
  }
  if (out.length >= TRAILING_OFFSET + 2) {
    writeU8(out, TRAILING_OFFSET, settings.trailingBytes[0]);
    writeU8(out, TRAILING_OFFSET + 1, settings.trailingBytes[1]);
  }
  return out;
}
