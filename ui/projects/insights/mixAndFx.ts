// The effect bus and the mixer: which effect the projects use, how the four group faders
// and sends sit, and which groups never play together in one project.
import { GROUP_LETTERS, type GroupLetter, type ProjectModel } from '../../project-codec';
import { percent } from './insightsInputs';
import { localYearRange } from './localDates';

interface HasProject {
  project: ProjectModel;
}

export const FX_TYPE_NAMES: Readonly<Record<number, string>> = {
  0: 'Off',
  1: 'Delay',
  2: 'Reverb',
  3: 'Distortion',
  4: 'Chorus',
  5: 'Filter',
  6: 'Compressor',
  7: 'Phaser',
};

export const fxTypeName = (type: number): string => FX_TYPE_NAMES[type] ?? `Type ${type}`;

// Settings parameters of each group's fader and effect send, groups a to d.
const FADER_PARAMS = [0, 12, 24, 36] as const;
export const SEND_PARAMS = [5, 17, 29, 41] as const;

/** The project's effect type 1–7, or null when the bus is off or unreadable. */
export function effectTypeOf(project: ProjectModel): number | null {
  const type = project.fxSettings?.effectType;
  return typeof type === 'number' && Number.isFinite(type) && type >= 1 && type <= 7 ? type : null;
}

const clamp01 = (value: number) => Math.min(1, Math.max(0, value));

/** The four group sends, with anything that is not a number read as 0. */
export function groupSends(project: ProjectModel): number[] {
  return SEND_PARAMS.map((index) => {
    const value = project.settings.params[index];
    return typeof value === 'number' && Number.isFinite(value) ? clamp01(value) : 0;
  });
}

/** Index of the most frequent key, the first seen winning ties; null when empty. */
function mostCounted(counts: Map<number, number>): number | null {
  let best: number | null = null;
  let bestCount = 0;
  for (const [key, count] of counts)
    if (count > bestCount) {
      best = key;
      bestCount = count;
    }
  return best;
}

export interface FxFingerprint {
  byType: Array<{ effectType: number; name: string; projectCount: number; share: number }>;
  byGroup: Array<{
    group: GroupLetter;
    averageSend: number;
    topEffectType: number | null;
    topEffectName: string;
  }>;
  totalProjects: number;
}

export function computeFxFingerprint(decoded: readonly HasProject[]): FxFingerprint {
  const typeCounts = new Array<number>(8).fill(0);
  const perGroup = GROUP_LETTERS.map(() => ({
    sends: [] as number[],
    types: new Map<number, number>(),
  }));
  let totalProjects = 0;
  for (const { project } of decoded) {
    const type = effectTypeOf(project);
    if (type !== null) {
      typeCounts[type]++;
      totalProjects++;
    }
    groupSends(project).forEach((send, g) => {
      if (send <= 0) return;
      perGroup[g].sends.push(send);
      if (type !== null) perGroup[g].types.set(type, (perGroup[g].types.get(type) ?? 0) + 1);
    });
  }
  const byType = typeCounts
    .map((projectCount, effectType) => ({
      effectType,
      name: fxTypeName(effectType),
      projectCount,
      share: totalProjects === 0 ? 0 : projectCount / totalProjects,
    }))
    .sort((a, b) => b.projectCount - a.projectCount);
  const byGroup = GROUP_LETTERS.map((group, g) => {
    const { sends, types } = perGroup[g];
    const topEffectType = mostCounted(types);
    return {
      group,
      averageSend: sends.length === 0 ? 0 : sends.reduce((a, b) => a + b, 0) / sends.length,
      topEffectType,
      topEffectName: topEffectType === null ? 'None' : fxTypeName(topEffectType),
    };
  });
  return { byType, byGroup, totalProjects };
}

// Two readouts name a recording artist; these are ours.
const REVERB_NOD = 'Lee "Scratch" Perry would nod along';
const DISTORTION_NOD = 'Sleigh Bells';

export function fxFingerprintReadout(fingerprint: FxFingerprint): string {
  if (fingerprint.totalProjects < 5)
    return 'Your FX fingerprint is still forming. A few more projects and a signature will surface.';
  const top = fingerprint.byType[0];
  if (!top || top.projectCount === 0)
    return 'Most of your work runs dry. Drum-machine school, no effects on the bus.';
  const n = percent(top.share);
  switch (top.effectType) {
    case 1:
      return `Delay is on ${n}% of your work. You think in echoes and ride the tail.`;
    case 2:
      return `Reverb sits on ${n}% of your projects. You build space, dub-system school, ${REVERB_NOD}.`;
    case 3:
      return `Distortion runs through ${n}% of your projects. You push everything into the red, ${DISTORTION_NOD} mode.`;
    case 4:
      return `Chorus shows up in ${n}% of your work. You like the wide-and-watery, eighties-leaning movement.`;
    case 5:
      return `Filter shapes ${n}% of your projects. You live on the sweep, house and techno roots showing.`;
    case 6:
      return `Compressor sits on ${n}% of your work. You bake the squeeze in, drum-machine glue front and centre.`;
    case 7:
      return `Phaser threads through ${n}% of your projects. You trust the swirl, classic psych-rock to dub disco.`;
    default:
      return `${top.name} appears on ${n}% of your projects.`;
  }
}

const YEAR_EFFECT_COPY: Record<number, (n: number) => string> = {
  0: () => 'Most of your year ran dry. No effect bus, just the raw signal.',
  1: (n) => `Delay shaped ${n}% of your year. You ride the echo, more dub than direct.`,
  2: (n) => `Reverb sat on ${n}% of your year. The space is the texture.`,
  3: (n) => `Distortion threaded through ${n}% of your year. Everything pushed into the red.`,
  4: (n) => `Chorus shaped ${n}% of your year. Wide and watery the whole way.`,
  5: (n) => `Filter sweeps shaped ${n}% of your year. Living on the cut-off.`,
  6: (n) => `Compressor sat on ${n}% of your year. The glue baked right in.`,
  7: (n) => `Phaser threaded through ${n}% of your year. The swirl is the signature.`,
};

export interface YearTopEffect {
  effectType: number;
  name: string;
  projectCount: number;
  share: number;
  copy: string;
}

/** The effect most projects modified in the year used; a null year means all of them. */
export function computeYearTopEffect(
  items: ReadonlyArray<{ modifiedAt: number; project: ProjectModel }>,
  year: number | null,
): YearTopEffect | null {
  const range = year === null ? null : localYearRange(year);
  const counts = new Map<number, number>();
  let counted = 0;
  for (const item of items) {
    if (range && (item.modifiedAt < range.startMs || item.modifiedAt > range.endMs)) continue;
    const type = effectTypeOf(item.project);
    if (type === null) continue;
    counts.set(type, (counts.get(type) ?? 0) + 1);
    counted++;
  }
  const top = mostCounted(counts);
  if (top === null) return null;
  const projectCount = counts.get(top) ?? 0;
  const share = projectCount / counted;
  return {
    effectType: top,
    name: fxTypeName(top),
    projectCount,
    share,
    copy: YEAR_EFFECT_COPY[top](percent(share)),
  };
}

function median(sorted: readonly number[]): number {
  const n = sorted.length;
  if (n === 0) return 0;
  const mid = Math.floor(n / 2);
  return n % 2 === 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

/** The q-quantile by linear interpolation between neighbouring sorted values. */
export function quantile(sorted: readonly number[], q: number): number {
  if (sorted.length === 0) return 0;
  const position = (sorted.length - 1) * q;
  const below = Math.floor(position);
  const above = Math.ceil(position);
  return sorted[below] + (sorted[above] - sorted[below]) * (position - below);
}

export interface MixShape {
  groups: Array<{
    group: GroupLetter;
    faderMedian: number;
    faderIqr: number;
    sendMedian: number;
    sampleSize: number;
  }>;
  totalProjects: number;
}

const usableLevel = (value: unknown): value is number =>
  typeof value === 'number' && Number.isFinite(value) && value >= 0;

export function computeMixShape(decoded: readonly HasProject[]): MixShape {
  const groups = GROUP_LETTERS.map((group, g) => {
    const faders: number[] = [];
    const sends: number[] = [];
    for (const { project } of decoded) {
      const fader = project.settings.params[FADER_PARAMS[g]];
      const send = project.settings.params[SEND_PARAMS[g]];
      if (usableLevel(fader)) faders.push(Math.min(1, fader));
      if (usableLevel(send)) sends.push(Math.min(1, send));
    }
    faders.sort((a, b) => a - b);
    sends.sort((a, b) => a - b);
    return {
      group,
      faderMedian: median(faders),
      faderIqr: quantile(faders, 0.75) - quantile(faders, 0.25),
      sendMedian: median(sends),
      sampleSize: faders.length,
    };
  });
  return { groups, totalProjects: decoded.length };
}

export function mixShapeReadout(shape: MixShape): string {
  if (shape.totalProjects < 8)
    return "Your mix shape is still settling. Make a few more projects and we'll start picking patterns out.";
  const ordered = [...shape.groups].sort((a, b) => b.faderMedian - a.faderMedian);
  const highest = ordered[0];
  const lowest = ordered[ordered.length - 1];
  if (highest.faderMedian - lowest.faderMedian < 0.1)
    return 'Even-handed mixer. No group dominates, the four buses sit close together.';
  const low = lowest.group.toUpperCase();
  if (highest.group === 'a')
    return `Group A is your foundation, kicks and weight live there. Group ${low} sits back, holds the texture.`;
  return `Group ${highest.group.toUpperCase()} drives the front of your mix. Group ${low} sits back, more wallpaper than weight.`;
}

export interface DeadZone {
  pair: [GroupLetter, GroupLetter];
  separateProjects: number;
}

/** Pairs of groups that never both hold a sound in the same project. */
export function findDeadZones(decoded: readonly HasProject[]): DeadZone[] {
  const used = decoded.map(
    ({ project }) =>
      new Set(GROUP_LETTERS.filter((g) => project.groups[g].some((pad) => pad.soundId > 0))),
  );
  const zones: DeadZone[] = [];
  GROUP_LETTERS.forEach((first, i) => {
    for (const second of GROUP_LETTERS.slice(i + 1)) {
      if (used.some((groups) => groups.has(first) && groups.has(second))) continue;
      const separateProjects =
        used.filter((groups) => groups.has(first)).length +
        used.filter((groups) => groups.has(second)).length;
      zones.push({ pair: [first, second], separateProjects });
    }
  });
  return zones;
}
