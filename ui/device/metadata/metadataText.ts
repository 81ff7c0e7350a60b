import { sessionLog } from '../../core/diagnostics/sessionLog';
import { markPartialMetadata, type SampleMetadata } from './sampleMetadata';

/** True once the gathered text holds a whole top-level object (braces outside strings balance). */
export function isJsonObjectComplete(text: string): boolean {
  if (!text.includes('{')) return false;
  let depth = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (inString) {
      if (c === '\\') i++;
      else if (c === '"') inString = false;
    } else if (c === '"') inString = true;
    else if (c === '{') depth++;
    else if (c === '}') depth--;
  }
  return depth === 0;
}

function parseObject(text: string): SampleMetadata | null {
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === 'object' && value !== null && !Array.isArray(value)
      ? (value as SampleMetadata)
      : null;
  } catch {
    return null;
  }
}

/** The first top-level object by plain brace counting, strings not considered. */
function firstObjectByBraces(text: string): SampleMetadata | null {
  const start = text.indexOf('{');
  if (start < 0) return null;
  let depth = 0;
  for (let i = start; i < text.length; i++) {
    if (text[i] === '{') depth++;
    else if (text[i] === '}' && --depth === 0) return parseObject(text.slice(0, i + 1));
  }
  return null;
}

const STRING = '"(?:[^"\\\\]|\\\\.)*"';
const NUMBER = '-?\\d+(?:\\.\\d+)?(?:[eE][+-]?\\d+)?';
const PAIR = `\\s*${STRING}\\s*:\\s*(?:${STRING}|${NUMBER}|true|false|null)\\s*`;
const COMPLETE_PAIRS = new RegExp(`^\\s*\\{(?:${PAIR},)*${PAIR}`);

/** The longest beginning that ends with a complete "key": value pair, closed with "}". */
function longestCompletePrefix(text: string): SampleMetadata | null {
  const match = COMPLETE_PAIRS.exec(text);
  return match ? parseObject(`${match[0]}}`) : null;
}

const STRING_KEYS = ['name', 'format', 'sound.playmode', 'time.mode', 'sample.mode'];
const NUMBER_KEYS = [
  'channels',
  'samplerate',
  'crc',
  'sound.loopstart',
  'sound.loopend',
  'sound.amplitude',
  'sound.pan',
  'sound.pitch',
  'sound.rootnote',
  'sound.bpm',
  'sound.bars',
  'envelope.attack',
  'envelope.release',
];

function escapeKey(key: string): string {
  return key.replace(/[.]/g, '\\.');
}

function pickKnownKeys(text: string): SampleMetadata {
  const record: SampleMetadata = {};
  for (const key of STRING_KEYS) {
    const m = new RegExp(`"${escapeKey(key)}"\\s*:\\s*(${STRING})`).exec(text);
    if (m) {
      const value = parseObject(`{"v":${m[1]}}`)?.v;
      if (typeof value === 'string') record[key] = value;
    }
  }
  for (const key of NUMBER_KEYS) {
    const m = new RegExp(`"${escapeKey(key)}"\\s*:\\s*([\\d.-]+)`).exec(text);
    if (m) {
      const value = Number(m[1]);
      if (Number.isFinite(value)) record[key] = value;
    }
  }
  return record;
}

/** Parses a metadata text read from the device, salvaging what it can from damaged JSON. */
export function parseMetadataText(text: string, fileId: number): SampleMetadata | null {
  if (text.trim() === '') return null;
  const whole = parseObject(text);
  if (whole) return whole;
  const first = firstObjectByBraces(text);
  if (first) return first;
  const prefix = longestCompletePrefix(text);
  if (prefix) return markPartialMetadata(prefix);
  const picked = pickKnownKeys(text);
  if (Object.keys(picked).length > 0) {
    sessionLog('warn', `[Device] Recovered partial metadata for fileId=${fileId}`);
    return markPartialMetadata(picked);
  }
  sessionLog('error', `[Device] Metadata parse failed for fileId=${fileId}`);
  return null;
}
