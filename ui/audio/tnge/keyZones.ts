// How samples are laid over MIDI keys: the automatic zone rule with top-key overrides, and
// how imported regions (a TNGE file's, a device sound's) are reproduced by it.

export interface ZoneInput {
  rootNote: number;
  hikeyOverride?: number;
}

export interface RawZone {
  index: number;
  rootNote: number;
  lokey: number;
  hikey: number;
  isOverridden: boolean;
}

/** Core of the zone rule over (root, override) pairs; `index` is the input position. */
export function layZones(inputs: readonly ZoneInput[]): RawZone[] {
  const order = inputs
    .map((input, index) => ({ input, index }))
    .sort((a, b) => a.input.rootNote - b.input.rootNote || a.index - b.index);
  const zones: RawZone[] = [];
  let previousTop = -1;
  order.forEach(({ input, index }, k) => {
    const r = input.rootNote;
    const next = order[k + 1];
    let hikey = 127;
    let isOverridden = false;
    if (next) {
      const s = next.input.rootNote;
      if (r < s && input.hikeyOverride !== undefined && Number.isFinite(input.hikeyOverride)) {
        hikey = Math.min(s - 1, Math.max(r, Math.round(input.hikeyOverride)));
        isOverridden = true;
      } else {
        hikey = Math.min(r + 2, s - 1);
      }
    }
    zones.push({ index, rootNote: r, lokey: previousTop + 1, hikey, isOverridden });
    previousTop = hikey;
  });
  return zones;
}

export interface ImportedRegion {
  rootNote: number;
  lokey: number;
  hikey: number;
}

/**
 * Top-key overrides (region position → key) that reproduce imported regions where the
 * automatic zones differ; the region that ends highest never needs one.
 */
export function findHikeyOverrides(regions: readonly ImportedRegion[]): Map<number, number> {
  const overrides = new Map<number, number>();
  const zones = layZones(regions.map((r) => ({ rootNote: r.rootNote })));
  zones.slice(0, -1).forEach((zone) => {
    const own = regions[zone.index].hikey;
    if (own !== zone.hikey) overrides.set(zone.index, own);
  });
  return overrides;
}

/** True when imported regions cannot be reproduced exactly even with their overrides. */
export function zonesNeedAdjustment(regions: readonly ImportedRegion[]): boolean {
  if (regions.length < 2) return false;
  const overrides = findHikeyOverrides(regions);
  const zones = layZones(
    regions.map((r, i) => ({ rootNote: r.rootNote, hikeyOverride: overrides.get(i) })),
  );
  return zones.some(
    (zone) => zone.lokey !== regions[zone.index].lokey || zone.hikey !== regions[zone.index].hikey,
  );
}
