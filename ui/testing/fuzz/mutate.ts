// Deterministic mutation of seed inputs: a seeded generator drives bit flips, byte
// overwrites, truncations, splices of two seeds, repeated spans, numbers in text made
// larger or negative, and 16/32-bit length fields set to extreme values, so a failing run can be replayed from its seed.

/** A small seeded generator (mulberry32): the same seed gives the same sequence. */
export function seededRandom(seed: number): (limit: number) => number {
  let state = seed >>> 0;
  return (limit) => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    const value = ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    return Math.floor(value * Math.max(1, limit));
  };
}

const EXTREMES_32 = [0, 1, 0x7fffffff, 0x80000000, 0xffffffff, 0xfffffff0, 0x10000];
const EXTREMES_16 = [0, 1, 0x7fff, 0x8000, 0xffff];

type Mutation = (
  bytes: Uint8Array,
  pick: (limit: number) => number,
  others: Uint8Array[],
) => Uint8Array;

const flipBit: Mutation = (bytes, pick) => {
  if (bytes.length === 0) return bytes;
  const copy = bytes.slice();
  copy[pick(copy.length)] ^= 1 << pick(8);
  return copy;
};

const overwriteByte: Mutation = (bytes, pick) => {
  if (bytes.length === 0) return bytes;
  const copy = bytes.slice();
  copy[pick(copy.length)] = [0, 0xff, 0x7f, 0x80, pick(256)][pick(5)];
  return copy;
};

const truncate: Mutation = (bytes, pick) => bytes.slice(0, pick(bytes.length + 1));

const splice: Mutation = (bytes, pick, others) => {
  const other = others[pick(others.length)] ?? bytes;
  const cut = pick(bytes.length + 1);
  const from = pick(other.length + 1);
  const out = new Uint8Array(cut + other.length - from);
  out.set(bytes.subarray(0, cut));
  out.set(other.subarray(from), cut);
  return out;
};

const repeatSpan: Mutation = (bytes, pick) => {
  if (bytes.length === 0) return bytes;
  const start = pick(bytes.length);
  const span = bytes.subarray(start, start + 1 + pick(64));
  const times = 1 + pick(16);
  const out = new Uint8Array(bytes.length + span.length * times);
  out.set(bytes.subarray(0, start));
  for (let i = 0; i < times; i++) out.set(span, start + i * span.length);
  out.set(bytes.subarray(start), start + span.length * times);
  return out;
};

/** Sets a 32- or 16-bit field, in either byte order, to a size no file should declare. */
const inflateLength: Mutation = (bytes, pick) => {
  const wide = pick(2) === 0;
  const width = wide ? 4 : 2;
  if (bytes.length < width) return bytes;
  const copy = bytes.slice();
  const view = new DataView(copy.buffer);
  const at = pick(copy.length - width + 1);
  const little = pick(2) === 0;
  if (wide) view.setUint32(at, EXTREMES_32[pick(EXTREMES_32.length)], little);
  else view.setUint16(at, EXTREMES_16[pick(EXTREMES_16.length)], little);
  return copy;
};

/** Changes a run of ASCII digits (a number in a text format) into a larger or signed one. */
const stretchNumber: Mutation = (bytes, pick) => {
  const digits: number[] = [];
  for (let i = 0; i < bytes.length; i++) if (bytes[i] >= 0x30 && bytes[i] <= 0x39) digits.push(i);
  if (digits.length === 0) return bytes;
  const at = digits[pick(digits.length)];
  const text = ['9', '99999', '99999999999', '-', '0', '.5'][pick(6)];
  const insert = new TextEncoder().encode(text);
  const out = new Uint8Array(bytes.length + insert.length);
  out.set(bytes.subarray(0, at));
  out.set(insert, at);
  out.set(bytes.subarray(at), at + insert.length);
  return out;
};

const MUTATIONS: readonly Mutation[] = [
  stretchNumber,
  flipBit,
  overwriteByte,
  truncate,
  splice,
  repeatSpan,
  inflateLength,
  inflateLength,
];

/** One mutated input: a seed changed by one to four mutations, all drawn from `pick`. */
export function mutateSeed(
  seeds: readonly Uint8Array[],
  pick: (limit: number) => number,
): Uint8Array {
  let bytes = seeds[pick(seeds.length)] ?? new Uint8Array(0);
  const count = 1 + pick(4);
  for (let i = 0; i < count; i++)
    bytes = MUTATIONS[pick(MUTATIONS.length)](bytes, pick, [...seeds]);
  return bytes;
}
