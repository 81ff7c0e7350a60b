// Test support: a cached device row for a slot, named "S<slot>", as the list loader keeps it.
import type { CachedFileEntry } from '../../device';

export const namedSlotRow = (slot: number): CachedFileEntry => ({
  nodeId: slot,
  name: `${String(slot).padStart(3, '0')}.pcm`,
  size: 100,
  isDirectory: false,
  flags: 0,
  slot,
  metadata: { name: `S${slot}` },
  sampleName: `S${slot}`,
  cachedAt: 0,
});
