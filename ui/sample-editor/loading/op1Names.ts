// Drum names of the OP-1's drum presets by key index, for markers that carry neither a
// number nor a usable id.
export const OP1_DRUM_NAMES: Record<string, number> = {
  kick: 0,
  'kick alt': 1,
  snare: 2,
  'snare alt': 3,
  rim: 4,
  'hand clap': 5,
  tambourine: 6,
  shaker: 7,
  'closed hi-hat': 8,
  clave: 9,
  'open hi-hat': 10,
  cabasa: 11,
  'low tom': 12,
  'ride cymbal': 13,
  'mid-tom': 14,
  'crash cymbal': 15,
  'hi-tom': 16,
  cowbell: 17,
  triangle: 18,
  'low tom alt': 19,
  'low conga': 20,
  'wood stick': 21,
  'hi-conga': 22,
  guiro: 23,
};

/** The key index of the longest drum name contained in a marker name, or none. */
export function drumNameKeyIndex(markerName: string): number | null {
  const lower = markerName.toLowerCase();
  if (lower.includes('clave alt')) return OP1_DRUM_NAMES['wood stick'];
  let best: string | null = null;
  for (const name of Object.keys(OP1_DRUM_NAMES)) {
    if (lower.includes(name) && (!best || name.length > best.length)) best = name;
  }
  return best === null ? null : OP1_DRUM_NAMES[best];
}
