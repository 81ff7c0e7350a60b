// The pad member: which sound a pad plays and how (trim, tempo, volume, modes).
import {
  decodeTempo,
  readF32,
  readU16,
  readU32,
  resizedCopy,
  writeF32,
  writeU16,
  writeU32,
  writeU8,
} from './littleEndian';
import type { PadType, ProjectPad } from './projectModel';

export const MIN_PAD_SIZE = 26;
const DEFAULT_PAD_SIZE = 29;
const SYNTH_SOUND_ID_MIN = 1000;

export function padTypeOf(soundId: number, timeMode: number): PadType {
  if (soundId >= SYNTH_SOUND_ID_MIN) return 'synth';
  return timeMode === 1 || timeMode === 2 ? 'loop' : 'sample';
}

function byteAt(bytes: Uint8Array, offset: number): number {
  return offset < bytes.length ? bytes[offset] : 0;
}

export function decodePad(bytes: Uint8Array, padNumber = 0): ProjectPad {
  if (bytes.length < MIN_PAD_SIZE) {
    throw new Error(`Invalid pad file size: ${bytes.length} bytes (expected at least 26)`);
  }
  const soundId = readU16(bytes, 1);
  const timeMode = bytes[21];
  return {
    padNumber,
    soundId,
    startOffset: readU32(bytes, 4),
    endOffset: readU32(bytes, 8),
    bpm: decodeTempo(readF32(bytes, 12)),
    volume: bytes[16],
    pitchFine: bytes[17],
    unknown1: [bytes[18], bytes[19]],
    envelopeRelease: bytes[20],
    timeMode,
    chokeGroup: bytes[22],
    playMode: bytes[23],
    midiNote: bytes[24],
    barsExponent: (bytes[25] << 24) >> 24,
    unknown2: byteAt(bytes, 26),
    unknown3: byteAt(bytes, 27),
    unknown4: byteAt(bytes, 28),
    padType: padTypeOf(soundId, timeMode),
    rawBytes: bytes.slice(),
  };
}

export function encodePad(pad: ProjectPad): Uint8Array {
  const out = pad.rawBytes ? pad.rawBytes.slice() : new Uint8Array(DEFAULT_PAD_SIZE);
  writeU16(out, 1, pad.soundId);
  writeU32(out, 4, pad.startOffset);
  writeU32(out, 8, pad.endOffset);
  // An unedited tempo keeps its stored bits (119.99999 reads as 120.0 but stays as stored).
  const storedTempo = out.length >= 16 ? decodeTempo(readF32(out, 12)) : null;
  if (storedTempo === null || storedTempo !== pad.bpm) writeF32(out, 12, pad.bpm ?? 0);
  const tail = [
    pad.volume,
    pad.pitchFine,
    pad.unknown1[0],
    pad.unknown1[1],
    pad.envelopeRelease,
    pad.timeMode,
    pad.chokeGroup,
    pad.playMode,
    pad.midiNote,
    pad.barsExponent ?? 0,
  ];
  tail.forEach((value, i) => writeU8(out, 16 + i, value));
  writeU8(out, 26, pad.unknown2);
  writeU8(out, 27, pad.unknown3);
  writeU8(out, 28, pad.unknown4);
  return out;
}

/** A copy of the pad with its stored record cut or zero-filled to `size` bytes. */
export function resizePad(pad: ProjectPad, size: number): ProjectPad {
  const rawBytes = resizedCopy(pad.rawBytes, size);
  return {
    ...pad,
    rawBytes,
    unknown2: byteAt(rawBytes, 26),
    unknown3: byteAt(rawBytes, 27),
    unknown4: byteAt(rawBytes, 28),
  };
}
