// Records read from outside pass through their format's schema: a value that does not fit is
// damage, named by the entry and field it sits in and what it holds, in the same words for
// every reader of that format.
import * as z from 'zod';
import { jsonDuplicateKey } from './boundedJson';
import { KindedError } from '../diagnostics/errors';

// The page's content security policy refuses eval: zod's compiled parsers would probe it (a
// reported violation each time) or, built where a debugger lifted the policy, fail once it
// applies. Every schema here runs the plain parser.
z.config({ jitless: true });

/** One place in a record that does not fit its schema. */
export interface RecordFault {
  /** Where it sits: `entry sounds[1], field "crc"`, `field "version"`, `the record`. */
  where: string;
  /** What the file holds there: `nothing`, `null`, `the text "2"`, `an object`. */
  holds: string;
  /** What the format wants there: `a number`, `a slot listed once`. */
  wants: string;
  /** The path of keys and indexes the fault sits at. */
  path: readonly PropertyKey[];
}

/**
 * A record from outside that does not fit its schema. Its text names every fault, first first;
 * a reader that says more around it (what was not changed, what to do) passes its own `text`,
 * which holds `faultsText(faults)`.
 */
export class RecordDamageError extends KindedError {
  readonly record: string;
  readonly faults: readonly RecordFault[];

  constructor(record: string, faults: readonly RecordFault[], text?: string) {
    super('malformed', text ?? recordDamageText(record, faults));
    this.name = 'RecordDamageError';
    this.record = record;
    this.faults = faults;
  }
}

/** Faults beyond this many are counted, not listed, so a text stays readable. */
const LISTED_FAULTS = 3;
const SHOWN_TEXT = 40;

/** "manifest.json is damaged: entry sounds[1], field "crc" holds nothing where a number belongs." */
export function recordDamageText(record: string, faults: readonly RecordFault[]): string {
  return `${record} is damaged: ${faultsText(faults)}.`;
}

/** The first three faults in the words every reader uses, then the count of the rest. */
export function faultsText(faults: readonly RecordFault[]): string {
  const listed = faults
    .slice(0, LISTED_FAULTS)
    .map((fault) => faultText(fault))
    .join('; ');
  const more = faults.length - LISTED_FAULTS;
  const tail = more > 0 ? `; and ${more} more ${more === 1 ? 'fault' : 'faults'}` : '';
  return `${listed}${tail}`;
}

/** One fault in the words every reader uses. */
export function faultText(fault: RecordFault): string {
  return `${fault.where} holds ${fault.holds} where ${fault.wants} belongs`;
}

/** `entry sounds[1], field "crc"` for ["sounds", 1, "crc"]; `field "version"`; `the record`. */
export function wherePath(path: readonly PropertyKey[]): string {
  if (path.length === 0) return 'the record';
  const last = path[path.length - 1];
  const lastIsField = typeof last === 'string';
  const entryPath = lastIsField ? path.slice(0, -1) : path;
  const field = lastIsField ? `field "${last}"` : '';
  if (entryPath.length === 0) return field;
  const entry = `entry ${pathText(entryPath)}`;
  return field ? `${entry}, ${field}` : entry;
}

function pathText(path: readonly PropertyKey[]): string {
  return path
    .map((key, index) =>
      typeof key === 'number' ? `[${key}]` : `${index === 0 ? '' : '.'}${String(key)}`,
    )
    .join('');
}

/** What a value found in a file is, in a few words. */
export function holdsText(value: unknown): string {
  if (value === undefined) return 'nothing';
  if (value === null) return 'null';
  if (typeof value === 'string') {
    const shown = value.length > SHOWN_TEXT ? `${value.slice(0, SHOWN_TEXT)}…` : value;
    return `the text ${JSON.stringify(shown)}`;
  }
  // Written out in digits past 2^53, the parsed number is not what the file holds: say so, never
  // name another number (from 1e21 on, a number is shown the way such texts write it, 1e+308).
  if (
    typeof value === 'number' &&
    Math.abs(value) > Number.MAX_SAFE_INTEGER &&
    Math.abs(value) < 1e21
  )
    return `a number ${value < 0 ? 'below -' : 'beyond '}${Number.MAX_SAFE_INTEGER}, too large to be read exactly`;
  if (typeof value === 'number' || typeof value === 'boolean' || typeof value === 'bigint')
    return `${typeof value === 'boolean' ? 'the value' : 'the number'} ${String(value)}`;
  if (Array.isArray(value))
    return `a list of ${value.length} ${value.length === 1 ? 'item' : 'items'}`;
  return 'an object';
}

const EXPECTED_WORDS: Record<string, string> = {
  number: 'a number',
  int: 'a whole number',
  string: 'a text',
  boolean: 'true or false',
  object: 'an object',
  record: 'an object',
  array: 'a list',
  bigint: 'a number',
  undefined: 'nothing',
  null: 'null',
};

function valueAt(root: unknown, path: readonly PropertyKey[]): unknown {
  let value = root;
  for (const key of path) {
    if (value === null || typeof value !== 'object') return undefined;
    value = (value as Record<PropertyKey, unknown>)[key];
  }
  return value;
}

/** Zod's own texts; any other message is the schema's words for what belongs there. */
const ZOD_OWN_MESSAGE = /^(Invalid|Too small|Too big|Unrecognized)/;

function wantsOf(issue: z.core.$ZodIssue): string {
  if (issue.code === 'invalid_type')
    return ZOD_OWN_MESSAGE.test(issue.message)
      ? (EXPECTED_WORDS[issue.expected] ?? issue.expected)
      : issue.message;
  if (issue.code === 'too_small' || issue.code === 'too_big' || issue.code === 'custom')
    return issue.message;
  if (issue.code === 'invalid_value')
    return issue.values.length === 1
      ? JSON.stringify(issue.values[0])
      : `one of ${issue.values.map((v) => JSON.stringify(v)).join(', ')}`;
  if (issue.code === 'unrecognized_keys') return 'no other key';
  return issue.message;
}

/**
 * The faults of a failed parse, each named against the value the file holds; a field two rules
 * refuse in the same words ("a slot number from 1 to 999" for both `int` and `max`) is named once.
 */
export function faultsOf(error: z.ZodError, input: unknown): RecordFault[] {
  const seen = new Set<string>();
  return error.issues.flatMap((issue) => {
    const path =
      issue.code === 'unrecognized_keys' && issue.keys.length > 0
        ? [...issue.path, issue.keys[0]]
        : issue.path;
    const fault = {
      where: wherePath(path),
      holds: holdsText(valueAt(input, path)),
      wants: wantsOf(issue),
      path,
    };
    const said = `${fault.where}\u0000${fault.wants}`;
    if (seen.has(said)) return [];
    seen.add(said);
    return [fault];
  });
}

/**
 * A key a JSON record's text names twice in one object, as a fault: the parser keeps one of the
 * values and another reader may keep the other, so the record reads two ways. Empty when none.
 */
export function duplicateKeyFaults(text: string): RecordFault[] {
  const path = jsonDuplicateKey(text);
  return path === null
    ? []
    : [{ where: wherePath(path), holds: 'two values', wants: 'one value', path }];
}

/** Bytes a stored record holds (a WAV, an archive): a byte array, nothing else. */
export const byteArraySchema = z.custom<Uint8Array>((value) => value instanceof Uint8Array, {
  error: 'a byte array',
});

export type RecordReading<T> = { ok: true; value: T } | { ok: false; damage: RecordDamageError };

/**
 * Checks `value` against `schema`. `record` names what was read ("manifest.json", "the
 * library record of Kit 3"); the damage carries it. Never throws for a value that does not fit.
 */
export function checkRecord<S extends z.ZodType>(
  schema: S,
  value: unknown,
  record: string,
): RecordReading<z.output<S>> {
  const parsed = schema.safeParse(value);
  if (parsed.success) return { ok: true, value: parsed.data };
  return { ok: false, damage: new RecordDamageError(record, faultsOf(parsed.error, value)) };
}

/** `checkRecord`, throwing the `RecordDamageError` of a value that does not fit. */
export function readRecord<S extends z.ZodType>(
  schema: S,
  value: unknown,
  record: string,
): z.output<S> {
  const reading = checkRecord(schema, value, record);
  if (!reading.ok) throw reading.damage;
  return reading.value;
}
