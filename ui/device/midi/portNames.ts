// MIDI port names: which belong to the supported devices, and which output pairs with an input.
import { resolveModelSpec } from '../models/deviceModels';
import type { MidiInputLike, MidiOutputLike } from './webMidi';

// A port of a model not in the table yet ("EP-99 Synth") still counts as one of ours.
const ANY_EP_MODEL = /\bep[- ]?\d{2,}\b/i;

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
  return resolveModelSpec(lower) !== null || ANY_EP_MODEL.test(lower);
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
