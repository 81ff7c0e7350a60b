// The live-pad member: one byte per pad of each group, 1 for a pad held as a live loop.
import { GROUP_LETTERS, PADS_PER_GROUP, type LiveState } from './projectModel';

export const LIVE_SIZE = 48;
const GROUP_KEYS = ['groupA', 'groupB', 'groupC', 'groupD'] as const;

export function decodeLiveState(bytes: Uint8Array): LiveState {
  if (bytes.length < LIVE_SIZE) {
    throw new Error(`Invalid live file size: ${bytes.length} bytes (expected 48)`);
  }
  const part = (g: number) =>
    Array.from(bytes.subarray(g * PADS_PER_GROUP, (g + 1) * PADS_PER_GROUP));
  return { groupA: part(0), groupB: part(1), groupC: part(2), groupD: part(3) };
}

export function encodeLiveState(live: LiveState): Uint8Array {
  const out = new Uint8Array(LIVE_SIZE);
  GROUP_LETTERS.forEach((_, g) => {
    const values = live[GROUP_KEYS[g]] ?? [];
    for (let pad = 0; pad < PADS_PER_GROUP; pad++) {
      out[g * PADS_PER_GROUP + pad] = values[pad] ?? 0;
    }
  });
  return out;
}
