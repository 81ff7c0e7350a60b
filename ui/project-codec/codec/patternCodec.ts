// A pattern member: a small header and 8-byte note and automation events.
import { readU16, writeU16 } from './littleEndian';
import type { PatternEvent, ProjectPattern } from './projectModel';

export const MIN_PATTERN_SIZE = 4;
const EVENT_SIZE = 8;
const LONG_HEADER_MARK = 0xffff;
export const AUTOMATION_ADDRESS = 1;

function decodeEvent(bytes: Uint8Array): PatternEvent {
  const rawBytes = bytes.slice();
  const tick = readU16(bytes, 0);
  if (bytes[2] === AUTOMATION_ADDRESS) {
    return { type: 'automation', tick, target: bytes[3], value: bytes[6], rawBytes };
  }
  return {
    type: 'note',
    tick,
    padAddress: bytes[2],
    midiNote: bytes[3],
    velocity: bytes[4],
    duration: bytes[5],
    flags: readU16(bytes, 6),
    rawBytes,
  };
}

export function decodePattern(bytes: Uint8Array): ProjectPattern {
  if (bytes.length < MIN_PATTERN_SIZE) {
    throw new Error(`Invalid pattern file size: ${bytes.length} bytes (minimum 4)`);
  }
  const headerSize = readU16(bytes, 2) === LONG_HEADER_MARK ? 6 : 4;
  const eventCount = bytes.length >= headerSize ? readU16(bytes, headerSize - 2) : 0;
  const events: PatternEvent[] = [];
  for (let i = 0; i < eventCount; i++) {
    const at = headerSize + EVENT_SIZE * i;
    if (at + EVENT_SIZE > bytes.length) {
      console.warn(`Pattern event ${i} is truncated, stopping decode`);
      break;
    }
    events.push(decodeEvent(bytes.subarray(at, at + EVENT_SIZE)));
  }
  return { version: readU16(bytes, 0), headerSize, eventCount, events };
}

function encodeEvent(event: PatternEvent, out: Uint8Array): void {
  const stored = event.rawBytes?.length === EVENT_SIZE ? event.rawBytes : undefined;
  if (stored) out.set(stored);
  writeU16(out, 0, event.tick);
  if (event.type === 'note') {
    out[2] = event.padAddress;
    out[3] = event.midiNote;
    out[4] = event.velocity;
    out[5] = event.duration;
    writeU16(out, 6, event.flags);
    return;
  }
  out[2] = AUTOMATION_ADDRESS;
  out[3] = event.target;
  out[6] = event.value;
  if (!stored) {
    out[4] = 0;
    out[5] = 0;
    out[7] = 0;
  }
}

export function encodePattern(pattern: ProjectPattern): Uint8Array {
  const headerSize = pattern.headerSize ?? 4;
  const out = new Uint8Array(headerSize + EVENT_SIZE * pattern.events.length);
  writeU16(out, 0, pattern.version);
  if (headerSize === 6) {
    writeU16(out, 2, LONG_HEADER_MARK);
    writeU16(out, 4, pattern.events.length);
  } else {
    writeU16(out, 2, pattern.events.length);
  }
  pattern.events.forEach((event, i) => {
    const at = headerSize + EVENT_SIZE * i;
    encodeEvent(event, out.subarray(at, at + EVENT_SIZE));
  });
  return out;
}
