// How samples are laid over MIDI keys: automatic zones with top-key overrides, imported regions,
// the kit rule used on export, and the per-key map the keyboard and the zone player read.
import type { MultisampleFile, MultisampleState } from '../state/types';

export interface ZoneRange {
  file: MultisampleFile;
  /** Position in the editor's list. */
  fileIndex: number;
  rootNote: number;
  /** Inclusive MIDI keys; lokey > hikey only for duplicate roots. */
  lokey: number;
  hikey: number;
  /** The top key comes from the sample's `hikeyOverride`. */
  isOverridden: boolean;
}

export interface ZoneMapEntry {
  rootNote: number;
  pitchOffset: number;
  fileIndex: number;
}

export type ZoneMap = Map<number, ZoneMapEntry>;

interface ZoneInput {
  rootNote: number;
  hikeyOverride?: number;
}

interface RawZone {
  index: number;
  rootNote: number;
  lokey: number;
  hikey: number;
  isOverridden: boolean;
}

/** Core of the zone rule over (root, override) pairs; `index` is the input position. */
function layZones(inputs: readonly ZoneInput[]): RawZone[] {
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

/** Zones of samples whose roots are known (callers filter), in root order. */
export function computeZoneRanges(
  samples: readonly { file: MultisampleFile; fileIndex: number }[],
): ZoneRange[] {
  return layZones(samples.map((s) => s.file)).map((zone) => ({
    file: samples[zone.index].file,
    fileIndex: samples[zone.index].fileIndex,
    rootNote: zone.rootNote,
    lokey: zone.lokey,
    hikey: zone.hikey,
    isOverridden: zone.isOverridden,
  }));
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

export function findInvertedZones<Z extends { lokey: number; hikey: number }>(
  zones: readonly Z[],
): Z[] {
  return zones.filter((zone) => zone.lokey > zone.hikey);
}

/**
 * Kit zones as written on export, for roots in ascending order: from one key above the previous
 * root (0 for the first) up to the zone's own root (127 for the last). Gap-free, never
 * overlapping, as long as the roots are distinct.
 */
export function kitExportZones(sortedRoots: readonly number[]): { lokey: number; hikey: number }[] {
  return sortedRoots.map((root, i) => ({
    lokey: i === 0 ? 0 : sortedRoots[i - 1] + 1,
    hikey: i === sortedRoots.length - 1 ? 127 : root,
  }));
}

/** Roots that occur more than once. */
export function duplicateRoots(roots: readonly number[]): Set<number> {
  const seen = new Set<number>();
  const duplicates = new Set<number>();
  for (const root of roots) (seen.has(root) ? duplicates : seen).add(root);
  return duplicates;
}

export interface ZoneFigures {
  zoneRanges: ZoneRange[];
  zoneMap: ZoneMap;
  /** List position → the keys that play it. */
  fileToNotesMap: Map<number, Set<number>>;
}

export type ZoneSource = Pick<
  MultisampleState,
  'mode' | 'multisampleFiles' | 'singleFile' | 'loopFile' | 'pitchedFile'
>;

const hasKnownRoot = (f: MultisampleFile) => f.rootNote >= 0 && f.rootNote <= 127;

/** The samples that take part in zones: loaded, assigned and with a known root. */
function zoneSamples(state: ZoneSource): { file: MultisampleFile; fileIndex: number }[] {
  if (state.mode === 'pitched') {
    const file = state.pitchedFile;
    return file && file.isLoaded && hasKnownRoot(file) ? [{ file, fileIndex: 0 }] : [];
  }
  return state.multisampleFiles
    .map((file, fileIndex) => ({ file, fileIndex }))
    .filter(({ file }) => file.isLoaded && file.assigned !== false && hasKnownRoot(file));
}

function modeFile(state: ZoneSource): MultisampleFile | null {
  if (state.mode === 'single') return state.singleFile;
  if (state.mode === 'loop') return state.loopFile;
  return null;
}

/** The zone figures of the document (pure core of the context's `useZoneMap`). */
export function computeZoneFigures(state: ZoneSource): ZoneFigures {
  const zoneMap: ZoneMap = new Map();
  let zoneRanges: ZoneRange[] = [];
  if (state.mode === 'multisample' || state.mode === 'kit' || state.mode === 'pitched') {
    zoneRanges = computeZoneRanges(zoneSamples(state));
    for (const zone of zoneRanges) {
      for (let key = zone.lokey; key <= zone.hikey; key++) {
        zoneMap.set(key, {
          rootNote: zone.rootNote,
          pitchOffset: key - zone.rootNote,
          fileIndex: zone.fileIndex,
        });
      }
    }
  } else {
    const file = modeFile(state);
    if (file?.isLoaded) {
      const root = hasKnownRoot(file) ? file.rootNote : 60;
      for (let key = 0; key <= 127; key++) {
        zoneMap.set(key, { rootNote: root, pitchOffset: key - root, fileIndex: 0 });
      }
    }
  }
  const fileToNotesMap = new Map<number, Set<number>>();
  for (const [key, entry] of zoneMap) {
    let keys = fileToNotesMap.get(entry.fileIndex);
    if (!keys) fileToNotesMap.set(entry.fileIndex, (keys = new Set()));
    keys.add(key);
  }
  return { zoneRanges, zoneMap, fileToNotesMap };
}
