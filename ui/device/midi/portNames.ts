import type { MidiInputLike, MidiOutputLike } from './webMidi';

export const EP_DEVICE_NAME_PATTERNS: ReadonlyArray<string | RegExp> = [
  'ep-133',
  'ep133',
  'k.o. ii',
  'ko ii',
  'ep-40',
  'ep40',
  'ep-1320',
  'ep1320',
  'medieval',
  /\bep[- ]?\d{2,}\b/i,
];

const DIRECTION_SUFFIX = /\s+(?:midi\s+)?(?:in|input|out|output)$/i;

export function normalizePortName(name: string | null | undefined): string | null {
  if (!name) return null;
  const collapsed = name.toLowerCase().trim().replace(/\s+/g, ' ');
  const normalized = collapsed.replace(DIRECTION_SUFFIX, '').trim();
  return normalized === '' ? null : normalized;
}

export function isEPDeviceName(name: string | null | undefined): boolean {
  if (!name) return false;
  const lower = name.toLowerCase().trim();
  if (lower === '') return false;
  return EP_DEVICE_NAME_PATTERNS.some((p) =>
    typeof p === 'string' ? lower.includes(p) : p.test(lower),
  );
}

/** The output that belongs to an input: same normalised name, manufacturer breaking ties. */
export function matchOutputPort(
  input: MidiInputLike,
  outputs: Iterable<MidiOutputLike>,
): MidiOutputLike | null {
  const key = normalizePortName(input.name);
  if (key === null) return null;
  const candidates = [...outputs].filter((o) => normalizePortName(o.name) === key);
  if (candidates.length <= 1) return candidates[0] ?? null;
  if (input.manufacturer) {
    const sameMaker = candidates.find((o) => o.manufacturer === input.manufacturer);
    if (sameMaker) return sameMaker;
  }
  return candidates[0];
}
