// Reshapes a patch between drum kit, single sampler and multisample before conforming.
import type { Patch, PatchKind, PatchRegion } from './patchModel';

const MIDDLE_C = 60;

function keyRange(region: PatchRegion): [number, number] {
  return [region.loKey ?? 0, region.hiKey ?? 127];
}

/** The zone holding middle C, else the widest zone (earliest of equals). */
function chooseSamplerRegion(regions: readonly PatchRegion[]): PatchRegion | undefined {
  const holdingC = regions.find((region) => {
    const [lo, hi] = keyRange(region);
    return lo <= MIDDLE_C && MIDDLE_C <= hi;
  });
  if (holdingC) return holdingC;
  let widest: PatchRegion | undefined;
  let widestSpan = -Infinity;
  for (const region of regions) {
    const [lo, hi] = keyRange(region);
    if (hi - lo > widestSpan) {
      widest = region;
      widestSpan = hi - lo;
    }
  }
  return widest;
}

export function convertPatchKind(patch: Patch, kind: PatchKind): Patch {
  if (patch.kind === kind) return patch;
  if (kind === 'sampler') {
    const chosen = chooseSamplerRegion(patch.regions);
    if (!chosen) return { ...patch, kind, regions: [] };
    const region: PatchRegion = {
      ...chosen,
      slot: 0,
      rootNote: chosen.rootNote ?? MIDDLE_C,
      loKey: 0,
      hiKey: 127,
      playmode: 'key',
    };
    return { ...patch, kind, regions: [region] };
  }
  if (kind === 'multisample') {
    const regions = patch.regions.map((region, index): PatchRegion => {
      const rootNote = region.rootNote ?? MIDDLE_C + index;
      return {
        ...region,
        slot: index,
        rootNote,
        loKey: region.loKey ?? rootNote,
        hiKey: region.hiKey ?? rootNote,
        playmode:
          region.playmode === undefined || region.playmode === 'oneshot' ? 'key' : region.playmode,
      };
    });
    return { ...patch, kind, regions };
  }
  const regions = patch.regions.map((region, index): PatchRegion => {
    // eslint-disable-next-line @typescript-eslint/no-unused-vars
    const { loKey, hiKey, ...rest } = region;
    return { ...rest, slot: index, rootNote: MIDDLE_C + index, playmode: 'oneshot' };
  });
  return { ...patch, kind, regions };
}
