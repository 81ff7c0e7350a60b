// The TNGE metadata record: how the device plays a sound, and its key zones.
import { isValidBpm, normaliseBpmTimeMode } from './bpm';
import { type PlainRecord, isPlainObject, parseJsonSafely } from './plainRecord';

export type PlayMode = 'oneshot' | 'key' | 'legato' | 'loop';

const PLAY_MODES: ReadonlySet<unknown> = new Set(['oneshot', 'loop', 'key', 'legato']);
export const isPlayMode = (value: unknown): value is PlayMode => PLAY_MODES.has(value);

export interface TngeRegion {
  'sample.start': number;
  'sample.end': number;
  'sample.lokey': number;
  'sample.hikey': number;
  'sound.rootnote': number;
  'sound.loopstart': number;
  'sound.loopend': number;
}

/** Keys with dots in their names; every key may be absent in a file read from outside. */
export interface TngeMetadata {
  'sound.playmode'?: string;
  'sound.rootnote'?: number;
  'sound.pitch'?: number;
  'sound.pan'?: number;
  'sound.amplitude'?: number;
  'envelope.attack'?: number;
  'envelope.release'?: number;
  'time.mode'?: string;
  'sample.mode'?: string;
  'sound.bpm'?: number;
  'sound.loopstart'?: number;
  'sound.loopend'?: number;
  'sound.bars'?: number;
  regions?: TngeRegion[];
  [key: string]: unknown;
}

export interface TngeMetadataOptions {
  playmode?: string | null;
  rootNote?: number | null;
  pitch?: number | null;
  pan?: number | null;
  amplitude?: number | null;
  attack?: number | null;
  release?: number | null;
  bpm?: number | null;
}

/** Compact JSON, one zero byte, and one more when that makes the length odd. */
/** A record as metadata bytes: compact JSON, one zero byte, and one more to an even length. */
export function encodeTngeRecord(record: object): Uint8Array {
  const json = new TextEncoder().encode(JSON.stringify(record));
  const length = json.length + 1;
  const out = new Uint8Array(length + (length % 2));
  out.set(json);
  return out;
}

export function buildTngeMetadata(
  regions: TngeRegion[] = [],
  options: TngeMetadataOptions = {},
): Uint8Array {
  const pick = <T>(value: T | null | undefined, fallback: T): T => value ?? fallback;
  const bpmValid = isValidBpm(options.bpm);
  const record: TngeMetadata = {
    'sound.playmode': options.playmode ? options.playmode : 'key',
    'sound.rootnote': pick(options.rootNote, 60),
    'sound.pitch': pick(options.pitch, 0),
    'sound.pan': pick(options.pan, 0),
    'sound.amplitude': pick(options.amplitude, 100),
    'envelope.attack': pick(options.attack, 0),
    'envelope.release': pick(options.release, 15),
    'time.mode': bpmValid ? 'bpm' : 'off',
    'sample.mode': regions.length > 0 ? 'multi' : 'single',
  };
  if (bpmValid) record['sound.bpm'] = options.bpm as number;
  if (regions.length > 0) record.regions = regions;
  return encodeTngeRecord(record);
}

/** Decodes metadata bytes (trailing zero bytes removed) into a plain record; throws on bad JSON. */
export function parseTngeMetadataBytes(bytes: Uint8Array): TngeMetadata {
  let end = bytes.length;
  while (end > 0 && bytes[end - 1] === 0) end--;
  const value = parseJsonSafely(new TextDecoder().decode(bytes.subarray(0, end)));
  if (!isPlainObject(value)) throw new Error('TNGE metadata is not a JSON object');
  return value as TngeMetadata;
}

/** Device metadata: the long key names win over the short ones. */
export type DeviceSoundMetadata = PlainRecord;

const NUMBER_KEYS_BEFORE_TEMPO: Array<[string, string]> = [
  ['sound.rootnote', 'rootnote'],
  ['sound.pitch', 'pitch'],
  ['sound.pan', 'pan'],
  ['sound.amplitude', 'amplitude'],
  ['envelope.attack', 'attack'],
  ['envelope.release', 'release'],
];
const NUMBER_KEYS_AFTER_TEMPO: Array<[string, string]> = [
  ['sound.loopstart', 'loopstart'],
  ['sound.loopend', 'loopend'],
  ['sound.bars', 'bars'],
];

/** The short names a device record may use for the TNGE keys (the long names win). */
export const DEVICE_SHORT_KEY_NAMES: ReadonlySet<string> = new Set([
  'playmode',
  ...NUMBER_KEYS_BEFORE_TEMPO.map(([, short]) => short),
  'bpm',
  'timemode',
  'samplemode',
  ...NUMBER_KEYS_AFTER_TEMPO.map(([, short]) => short),
]);

function readEither(meta: PlainRecord, longName: string, shortName: string): unknown {
  return Object.prototype.hasOwnProperty.call(meta, longName) && meta[longName] !== undefined
    ? meta[longName]
    : meta[shortName];
}

const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isNonEmptyText = (v: unknown): v is string => typeof v === 'string' && v.length > 0;

/** The device's sound keys, long or short, as TNGE metadata under their long names. */
export function normaliseDeviceMetadata(meta?: DeviceSoundMetadata | null): TngeMetadata {
  const out: TngeMetadata = {};
  if (!meta || !isPlainObject(meta)) return out;
  const playmode = readEither(meta, 'sound.playmode', 'playmode');
  if (isNonEmptyText(playmode)) out['sound.playmode'] = playmode;
  for (const [longName, shortName] of NUMBER_KEYS_BEFORE_TEMPO) {
    const value = readEither(meta, longName, shortName);
    if (isNumber(value)) out[longName] = value;
  }
  const tempo = normaliseBpmTimeMode(
    readEither(meta, 'sound.bpm', 'bpm'),
    readEither(meta, 'time.mode', 'timemode'),
  );
  if (tempo.bpm !== undefined) out['sound.bpm'] = tempo.bpm;
  if (tempo.timeMode === 'bpm') out['time.mode'] = 'bpm';
  const sampleMode = readEither(meta, 'sample.mode', 'samplemode');
  if (isNonEmptyText(sampleMode)) out['sample.mode'] = sampleMode;
  for (const [longName, shortName] of NUMBER_KEYS_AFTER_TEMPO) {
    const value = readEither(meta, longName, shortName);
    if (isNumber(value)) out[longName] = value;
  }
  return out;
}
