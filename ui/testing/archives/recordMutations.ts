// Test support: seeded structural mutations of a JSON record (a backup's manifest or meta
// record): one field's type changed, the field removed, duplicated (an array item twice, or a
// key written twice in the text), reordered, or nested one level deeper or shallower. The same
// seed gives the same mutations on every machine.
import { seededRandom } from './seededMutations';

export type JsonPath = Array<string | number>;

export interface RecordMutation {
  kind: 'type' | 'presence' | 'duplicate' | 'order' | 'nesting';
  path: JsonPath;
  /** The record's text after the mutation. */
  text: string;
}

type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

const isObject = (value: Json): value is { [key: string]: Json } =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** Every place in the record, the record itself first. */
export function pathsOf(value: Json, prefix: JsonPath = []): JsonPath[] {
  const here = [prefix];
  if (Array.isArray(value))
    return [...here, ...value.flatMap((item, i) => pathsOf(item, [...prefix, i]))];
  if (isObject(value))
    return [...here, ...Object.entries(value).flatMap(([k, v]) => pathsOf(v, [...prefix, k]))];
  return here;
}

function at(root: Json, path: JsonPath): Json {
  let value: Json = root;
  for (const key of path) value = (value as Record<string | number, Json>)[key];
  return value;
}

/** A copy of `root` with the value at `path` given by `change` (undefined removes it). */
function changed(root: Json, path: JsonPath, change: (value: Json) => Json | undefined): Json {
  if (path.length === 0) return change(root) ?? null;
  const [key, ...rest] = path;
  if (Array.isArray(root)) {
    const out = [...root];
    const next =
      rest.length === 0 ? change(out[key as number]) : changed(out[key as number], rest, change);
    if (next === undefined) out.splice(key as number, 1);
    else out[key as number] = next;
    return out;
  }
  const out = { ...(root as Record<string, Json>) };
  const next =
    rest.length === 0 ? change(out[key as string]) : changed(out[key as string], rest, change);
  if (next === undefined) delete out[key as string];
  else out[key as string] = next;
  return out;
}

/** Values of other kinds than `value`, and the near misses a writer makes. */
function otherValues(value: Json): Json[] {
  const all: Json[] = [null, true, 0, -1, 1.5, 2 ** 32, '', 'x', [], {}];
  if (typeof value === 'number') all.push(String(value), value + 1);
  if (typeof value === 'string' && value !== '' && !Number.isNaN(Number(value)))
    all.push(Number(value));
  return all.filter((other) => JSON.stringify(other) !== JSON.stringify(value));
}

/** JSON text of `root`, where the object at `path` writes `key` a second time with `extra`. */
function withKeyTwice(root: Json, path: JsonPath, key: string, extra: Json): string {
  const write = (value: Json, here: JsonPath): string => {
    if (Array.isArray(value)) return `[${value.map((v, i) => write(v, [...here, i])).join(',')}]`;
    if (!isObject(value)) return JSON.stringify(value);
    const fields = Object.entries(value).map(
      ([k, v]) => `${JSON.stringify(k)}:${write(v, [...here, k])}`,
    );
    if (JSON.stringify(here) === JSON.stringify(path))
      fields.push(`${JSON.stringify(key)}:${JSON.stringify(extra)}`);
    return `{${fields.join(',')}}`;
  };
  return write(root, []);
}

function pick<T>(items: readonly T[], random: () => number): T {
  return items[Math.floor(random() * items.length)];
}

/** One mutation of `record` at a place chosen by `random`. */
export function mutateRecord(record: Json, random: () => number): RecordMutation {
  const path = pick(pathsOf(record), random);
  const value = at(record, path);
  const parentPath = path.slice(0, -1);
  const last = path[path.length - 1];
  const text = (next: Json) => JSON.stringify(next, null, 2);
  const kinds: RecordMutation['kind'][] = ['type', 'nesting'];
  if (path.length > 0) kinds.push('presence', 'duplicate');
  if (
    (Array.isArray(value) && value.length > 1) ||
    (isObject(value) && Object.keys(value).length > 1)
  )
    kinds.push('order');
  const kind = pick(kinds, random);
  switch (kind) {
    case 'type':
      return {
        kind,
        path,
        text: text(changed(record, path, () => pick(otherValues(value), random))),
      };
    case 'presence':
      return { kind, path, text: text(changed(record, path, () => undefined)) };
    case 'duplicate': {
      if (typeof last === 'number')
        return {
          kind,
          path,
          text: text(
            changed(record, parentPath, (list) => {
              const items = [...(list as Json[])];
              items.splice(random() < 0.5 ? last + 1 : items.length, 0, value);
              return items;
            }),
          ),
        };
      const extra = random() < 0.5 ? value : pick(otherValues(value), random);
      return { kind, path, text: withKeyTwice(record, parentPath, last, extra) };
    }
    case 'order':
      return {
        kind,
        path,
        text: text(
          changed(record, path, (v) =>
            Array.isArray(v)
              ? [...v].reverse()
              : Object.fromEntries(Object.entries(v as object).reverse()),
          ),
        ),
      };
    default: {
      const inner = Array.isArray(value)
        ? value[0]
        : isObject(value)
          ? Object.values(value)[0]
          : undefined;
      const deeper = random() < 0.5 || inner === undefined;
      return {
        kind,
        path,
        text: text(
          changed(record, path, (v) => (deeper ? (random() < 0.5 ? [v] : { value: v }) : inner)),
        ),
      };
    }
  }
}

/** `count` mutations of the records, each of one record chosen by the seed. */
export function recordMutations(
  records: ReadonlyArray<{ member: string; value: Json; weight: number }>,
  count: number,
  seed: number,
): Array<RecordMutation & { member: string }> {
  const random = seededRandom(seed);
  const total = records.reduce((sum, r) => sum + r.weight, 0);
  const out: Array<RecordMutation & { member: string }> = [];
  for (let i = 0; i < count; i++) {
    let roll = random() * total;
    const record = records.find((r) => (roll -= r.weight) < 0) ?? records[records.length - 1];
    out.push({ member: record.member, ...mutateRecord(record.value, random) });
  }
  return out;
}

export type { Json };
