// The editor's samples laid over MIDI keys: their automatic zones with top-key overrides, the
// kit rule used on export, and the per-key map the keyboard and the zone player read.
import { layZones } from '../../audio';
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
