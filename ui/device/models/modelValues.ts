// What a device of each model takes: one schema of a sound's values (its record's keys, the
// channels, rates, formats, play modes, name, ranges and length) built from the model table's
// rows, the mends that lose nothing (a name cut to the device's length, control characters
// taken out), and the one check every job makes before its first write.
import * as z from 'zod';
import {
  DEVICE_MODEL_SPECS,
  getModelSpec,
  isDeviceModelId,
  resolveDeviceModel,
  type DeviceModelId,
  type NumberRange,
  type SoundValues,
} from './deviceModels';
import { estimateSampleDuration, type SampleMetadata } from '../metadata/sampleMetadata';

/** The keys a device keeps in a sound's record; any other key is one it does not know. */
export const DEVICE_SOUND_KEYS = [
  'name',
  'format',
  'channels',
  'samplerate',
  'crc',
  'type',
  'sound.playmode',
  'sound.rootnote',
  'sound.pitch',
  'sound.pan',
  'sound.amplitude',
  'sound.loopstart',
  'sound.loopend',
  'sound.bpm',
  'sound.bars',
  'envelope.attack',
  'envelope.release',
  'time.mode',
  'sample.mode',
  'regions',
] as const;

const KNOWN_KEYS: ReadonlySet<string> = new Set(DEVICE_SOUND_KEYS);

/** What one model (or, with `model` null, the models together) takes in a sound. */
export interface ModelValues extends SoundValues {
  model: DeviceModelId | null;
  /** "an EP-133", or "any supported device" where the model is not known. */
  taker: string;
  playmodes: readonly string[];
  multisamples: boolean;
  /** The longest sound in seconds. */
  maxDurationSec: number;
  slots: NumberRange;
  projects: NumberRange;
}

const union = <T>(lists: ReadonlyArray<readonly T[]>): T[] => [...new Set(lists.flat())];
const widest = (ranges: readonly NumberRange[]): NumberRange => ({
  first: Math.min(...ranges.map((r) => r.first)),
  last: Math.max(...ranges.map((r) => r.last)),
});

const article = (model: string) => (/^[aeiou]|^EP/i.test(model) ? 'an' : 'a');

function valuesOfModel(model: DeviceModelId): ModelValues {
  const spec = getModelSpec(model);
  return {
    ...spec.soundValues,
    model,
    taker: `${article(model)} ${model}`,
    playmodes: spec.supportedUploadPlaymodes,
    multisamples: spec.supportsTnge,
    maxDurationSec: spec.audioProfile.maxDurationSec,
    slots: spec.sampleSlots,
    projects: spec.projectNumbers,
  };
}

/** What some supported model takes: the check of a file whose device is not known. */
function valuesOfAnyModel(): ModelValues {
  const all = DEVICE_MODEL_SPECS.map((s) => valuesOfModel(s.model));
  const range = (pick: (v: ModelValues) => NumberRange) => widest(all.map(pick));
  return {
    model: null,
    taker: 'any supported device',
    channels: union(all.map((v) => v.channels)),
    sampleRates: range((v) => v.sampleRates),
    formats: union(all.map((v) => v.formats)),
    playmodes: union(all.map((v) => v.playmodes)),
    nameLength: Math.max(...all.map((v) => v.nameLength)),
    rootNote: range((v) => v.rootNote),
    pitch: range((v) => v.pitch),
    pan: range((v) => v.pan),
    amplitude: range((v) => v.amplitude),
    envelope: range((v) => v.envelope),
    timeModes: union(all.map((v) => v.timeModes)),
    sampleModes: union(all.map((v) => v.sampleModes)),
    bpmMax: Math.max(...all.map((v) => v.bpmMax)),
    multisamples: all.some((v) => v.multisamples),
    maxDurationSec: Math.max(...all.map((v) => v.maxDurationSec)),
    slots: range((v) => v.slots),
    projects: range((v) => v.projects),
  };
}

const valuesById = new Map<DeviceModelId | null, ModelValues>();

/** The values a model takes; a model text the table does not know gets what any model takes. */
export function modelValues(model: DeviceModelId | string | null | undefined): ModelValues {
  const id = model && isDeviceModelId(model) ? model : resolveDeviceModel(model);
  let values = valuesById.get(id);
  if (!values) {
    values = id ? valuesOfModel(id) : valuesOfAnyModel();
    valuesById.set(id, values);
  }
  return values;
}

/** A value as the record holds it, for a sentence: texts quoted, numbers as written. */
export function shownValue(value: unknown): string {
  if (typeof value === 'string')
    return JSON.stringify(value.length > 40 ? `${value.slice(0, 40)}…` : value);
  if (typeof value === 'number') return Number.isFinite(value) ? String(value) : 'not a number';
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'a list';
  return typeof value === 'object' ? 'an object' : String(value);
}

const orList = (items: readonly unknown[]) => {
  const shown = items.map((i) => (typeof i === 'string' ? `"${i}"` : String(i)));
  return shown.length <= 1 ? shown.join('') : `${shown.slice(0, -1).join(', ')} or ${shown.at(-1)}`;
};
const rangeText = ({ first, last }: NumberRange) => `${first} to ${last}`;

/** What each key is called in a sentence. */
const KEY_WORDS: Record<string, string> = {
  name: 'name',
  format: 'format',
  channels: 'channels',
  samplerate: 'sample rate',
  'sound.playmode': 'play mode',
  'sound.rootnote': 'root note',
  'sound.pitch': 'pitch',
  'sound.pan': 'pan',
  'sound.amplitude': 'amplitude',
  'envelope.attack': 'attack',
  'envelope.release': 'release',
  'time.mode': 'time mode',
  'sample.mode': 'sample mode',
  'sound.bpm': 'tempo',
  'sound.bars': 'bars',
  'sound.loopstart': 'loop start',
  'sound.loopend': 'loop end',
  crc: 'checksum',
  type: 'type',
  regions: 'zones',
};

/** "play mode "legato" is not one an EP-133 takes (it takes "oneshot" or "key")". */
const notTaken = (key: string, value: unknown, values: ModelValues, takes: string) =>
  `${KEY_WORDS[key] ?? key} ${shownValue(value)} is not one ${values.taker} takes (${takes})`;

/** A value from a list. */
function oneOf(key: string, values: ModelValues, allowed: readonly (string | number)[]) {
  return z.unknown().refine((v) => allowed.includes(v as string | number), {
    error: (issue) => notTaken(key, issue.input, values, `it takes ${orList(allowed)}`),
  });
}

/** A number in a range, whole when `whole`. */
function within(key: string, values: ModelValues, range: NumberRange, whole: boolean) {
  const takes = `a ${whole ? 'whole number' : 'number'} from ${rangeText(range)}`;
  return z
    .unknown()
    .refine(
      (v) =>
        typeof v === 'number' &&
        Number.isFinite(v) &&
        (!whole || Number.isInteger(v)) &&
        v >= range.first &&
        v <= range.last,
      { error: (issue) => notTaken(key, issue.input, values, takes) },
    );
}

/** A number the device computes itself: any finite number (it is never written back). */
function anyNumber(key: string, values: ModelValues) {
  return z.unknown().refine((v) => typeof v === 'number' && Number.isFinite(v), {
    error: (issue) => notTaken(key, issue.input, values, 'a number'),
  });
}

/**
 * The schema of a sound's record on a model: every key the device keeps with the values the
 * model takes for it. Keys it does not know are not part of it (`mendSoundRecord` takes them
 * out and says so). A misfit's message is the whole clause ("play mode "legato" is not one an
 * EP-133 takes (it takes "oneshot" or "key")").
 */
export function soundValuesSchema(values: ModelValues) {
  // built once per model: a backup of thousands of sounds checks each against the same schema
  const built = schemas.get(values);
  if (built) return built;
  const schema = buildSoundValuesSchema(values);
  schemas.set(values, schema);
  return schema;
}

const schemas = new WeakMap<ModelValues, ReturnType<typeof buildSoundValuesSchema>>();

function buildSoundValuesSchema(values: ModelValues) {
  const opt = <T extends z.ZodType>(schema: T) => schema.optional();
  return z.object({
    name: opt(
      z.unknown().refine((v) => typeof v === 'string' && [...v].length <= values.nameLength, {
        error: (issue) =>
          notTaken(
            'name',
            issue.input,
            values,
            `a text of at most ${values.nameLength} characters`,
          ),
      }),
    ),
    format: opt(oneOf('format', values, values.formats)),
    channels: opt(oneOf('channels', values, values.channels)),
    samplerate: opt(within('samplerate', values, values.sampleRates, true)),
    crc: opt(anyNumber('crc', values)),
    type: z.unknown().optional(),
    'sound.playmode': opt(oneOf('sound.playmode', values, values.playmodes)),
    'sound.rootnote': opt(within('sound.rootnote', values, values.rootNote, true)),
    'sound.pitch': opt(within('sound.pitch', values, values.pitch, false)),
    'sound.pan': opt(within('sound.pan', values, values.pan, false)),
    'sound.amplitude': opt(within('sound.amplitude', values, values.amplitude, false)),
    'sound.loopstart': opt(anyNumber('sound.loopstart', values)),
    'sound.loopend': opt(anyNumber('sound.loopend', values)),
    'sound.bpm': opt(anyNumber('sound.bpm', values)),
    'sound.bars': opt(anyNumber('sound.bars', values)),
    'envelope.attack': opt(within('envelope.attack', values, values.envelope, true)),
    'envelope.release': opt(within('envelope.release', values, values.envelope, true)),
    'time.mode': opt(oneOf('time.mode', values, values.timeModes)),
    'sample.mode': opt(
      values.multisamples
        ? oneOf('sample.mode', values, values.sampleModes)
        : oneOf('sample.mode', values, ['single']),
    ),
    regions: opt(
      z.unknown().refine((v) => values.multisamples && Array.isArray(v), {
        error: () =>
          values.multisamples
            ? 'zones that are not a list'
            : `multisample zones, which ${values.taker} does not play`,
      }),
    ),
  });
}

/** What the check of one sound found: the record as mended, what was mended, what is refused. */
export interface SoundValuesCheck {
  record: Record<string, unknown>;
  /** Mends that lose nothing the device keeps, each a clause ("name cut to 16 characters"). */
  mended: string[];
  /** Values the model does not take, each a clause naming the value. */
  refused: string[];
}

/** Up to three keys quoted and cut short, the rest counted. */
function keysText(keys: readonly string[]): string {
  const shown = orList(keys.slice(0, 3).map((k) => (k.length > 40 ? `${k.slice(0, 40)}…` : k)));
  return keys.length > 3 ? `${shown} and ${keys.length - 3} more` : shown;
}

// Control characters (C0, DEL and C1): no device name shows them.
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f-\u009f]/gu;

/** A name without the control characters no device shows (the mend `mendSoundRecord` says). */
export const withoutControlCharacters = (name: string): string => name.replace(CONTROL, '');

/**
 * The mends that lose nothing: control characters taken out of the name, the name cut to the
 * device's length, keys the device does not know left out. Each is said.
 */
export function mendSoundRecord(
  record: Record<string, unknown>,
  values: ModelValues,
): { record: Record<string, unknown>; mended: string[] } {
  const mended: string[] = [];
  const out: Record<string, unknown> = {};
  const unknown: string[] = [];
  for (const [key, value] of Object.entries(record)) {
    if (KNOWN_KEYS.has(key)) out[key] = value;
    else unknown.push(key);
  }
  if (unknown.length > 0)
    mended.push(
      `${unknown.length === 1 ? 'key' : 'keys'} ${keysText(unknown)} left out (${values.model ? `the ${values.model} does not keep` : 'no supported device keeps'} ${unknown.length === 1 ? 'it' : 'them'})`,
    );
  if (typeof out.name === 'string') {
    let name = out.name;
    if (withoutControlCharacters(name) !== name) {
      name = withoutControlCharacters(name);
      mended.push('control characters taken out of the name');
    }
    if ([...name].length > values.nameLength) {
      name = [...name].slice(0, values.nameLength).join('');
      mended.push(`name cut to ${values.nameLength} characters ("${name}")`);
    }
    out.name = name;
  }
  return { record: out, mended };
}

/** Mends what loses nothing, then checks the rest against what the model takes. */
export function checkSoundValues(
  record: Record<string, unknown> | null | undefined,
  values: ModelValues,
): SoundValuesCheck {
  if (!record) return { record: {}, mended: [], refused: [] };
  const { record: mendedRecord, mended } = mendSoundRecord(record, values);
  const reading = soundValuesSchema(values).safeParse(mendedRecord);
  const refused = reading.success ? [] : [...new Set(reading.error.issues.map((i) => i.message))];
  return { record: mendedRecord, mended, refused };
}

/** Why a sound of this length is one the model does not take, or null when it takes it. */
export function lengthRefusal(seconds: number, values: ModelValues): string | null {
  return seconds <= values.maxDurationSec
    ? null
    : `${Number.isFinite(seconds) ? seconds.toFixed(1) : 'an endless'} s is longer than ${values.taker} takes (at most ${values.maxDurationSec} s)`;
}

/** One thing a job is about to write, named as the user knows it ("slot 2", "P01"). */
export interface JobEntry {
  /** "slot 2", "the sample "kick"", "P01". */
  label: string;
  /** The sound's record as it will be written (null when it carries none). */
  record?: Record<string, unknown> | null;
  /** The sound's length in seconds, when known. */
  durationSec?: number;
  /** The sound's sample bytes as sent, its length then worked out from its record. */
  bytes?: number;
  /** The slot it goes to. */
  slot?: number;
  /** The project number it goes to. */
  project?: number;
}

/** A job's entries as they will be written, with what was mended; or why it cannot be done. */
export type JobValuesCheck =
  | { ok: true; records: Array<Record<string, unknown> | null>; mended: string[] }
  | { ok: false; refused: string[]; text: string };

/** How many refusals a text names before it counts the rest. */
const NAMED_REFUSALS = 5;

/** "slot 2: play mode "legato" is not one an EP-133 takes (...)", the rest counted. */
export function refusalsText(refused: readonly string[]): string {
  const named = refused.slice(0, NAMED_REFUSALS).join('; ');
  const more = refused.length - NAMED_REFUSALS;
  return more > 0
    ? `${named}; and ${more} more ${more === 1 ? 'value' : 'values'} like these`
    : named;
}

/**
 * The one check a device job makes before its first write: every entry's record, length, slot
 * and project against what the connected model takes. A job with any value the device would
 * refuse is refused whole, naming each entry and value, so nothing is written; what can be
 * mended without loss is mended and said.
 */
export function checkJobValues(
  model: DeviceModelId | string | null | undefined,
  entries: readonly JobEntry[],
): JobValuesCheck {
  const values = modelValues(model);
  const refused: string[] = [];
  const mended: string[] = [];
  const records = entries.map((entry) => {
    const check = entry.record ? checkSoundValues(entry.record, values) : null;
    for (const clause of check?.refused ?? []) refused.push(`${entry.label}: ${clause}`);
    for (const clause of check?.mended ?? []) mended.push(`${entry.label}: ${clause}`);
    const seconds =
      entry.durationSec ??
      (entry.bytes === undefined
        ? undefined
        : estimateSampleDuration(entry.bytes, check?.record as SampleMetadata | undefined));
    const tooLong = seconds === undefined ? null : lengthRefusal(seconds, values);
    if (tooLong) refused.push(`${entry.label}: ${tooLong}`);
    for (const [what, number, range] of [
      ['slot', entry.slot, values.slots],
      ['project', entry.project, values.projects],
    ] as const) {
      const inside =
        number === undefined ||
        (Number.isInteger(number) && number >= range.first && number <= range.last);
      if (!inside)
        refused.push(
          `${entry.label}: ${what} ${shownValue(number)} is not one ${values.taker} has (${rangeText(range)})`,
        );
    }
    return check ? check.record : (entry.record ?? null);
  });
  if (refused.length > 0)
    return {
      ok: false,
      refused,
      text: `Nothing was written to the device: ${refusalsText(refused)}.`,
    };
  return { ok: true, records, mended };
}
