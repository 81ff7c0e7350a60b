// Which sounds the library uses: most-used, untouched factory sounds, custom uploads, the
// library's defining sounds and the smallest set of sounds that covers half the projects.
import { FACTORY_SOUND_NAMES, getSoundDisplayName, isFactorySound } from '../../device';
import {
  percent,
  type InsightsFullProject,
  type InsightsProjectSummary,
  type SoundCount,
} from './insightsInputs';

/** Factory ids from 1 to 1000, the range the "unused" count is measured against. */
export const FACTORY_SOUND_IDS: readonly number[] = FACTORY_SOUND_NAMES.map(([id]) => id).filter(
  (id) => id >= 1 && id <= 1000,
);

const MAX_DNA_SOUNDS = 20;

/** A project's distinct sound ids above 0, in the order its groups list them. */
function soundsOf(project: InsightsProjectSummary): number[] {
  const ids = new Set<number>();
  for (const group of project.groups) for (const id of group.soundIds) if (id > 0) ids.add(id);
  return [...ids];
}

function countProjectsPerSound(
  projects: readonly InsightsProjectSummary[],
  keep: (id: number) => boolean = () => true,
): Map<number, number> {
  const counts = new Map<number, number>();
  for (const project of projects)
    for (const id of soundsOf(project)) if (keep(id)) counts.set(id, (counts.get(id) ?? 0) + 1);
  return counts;
}

const byCountThenId = (a: SoundCount, b: SoundCount) =>
  b.projectCount - a.projectCount || a.soundId - b.soundId;

function factoryEntry(soundId: number, projectCount: number): SoundCount {
  return { soundId, projectCount, displayName: getSoundDisplayName(soundId), isFactory: true };
}

export function computeTopSamples(
  projects: readonly InsightsProjectSummary[],
  fullProjects: readonly InsightsFullProject[],
  limit = 10,
): SoundCount[] {
  const sampleNames = new Map<number, string>();
  for (const full of fullProjects)
    for (const sample of full.samples ?? []) {
      const name = sample.name?.trim();
      if (name && !sampleNames.has(sample.soundId)) sampleNames.set(sample.soundId, name);
    }
  return [...countProjectsPerSound(projects)]
    .map(([soundId, projectCount]) =>
      isFactorySound(soundId)
        ? factoryEntry(soundId, projectCount)
        : {
            soundId,
            projectCount,
            displayName: sampleNames.get(soundId) ?? getSoundDisplayName(soundId),
            isFactory: false,
          },
    )
    .sort(byCountThenId)
    .slice(0, limit);
}

export function computeUnusedFactorySounds(
  projects: readonly InsightsProjectSummary[],
  factoryIds: readonly number[] = FACTORY_SOUND_IDS,
): SoundCount[] {
  const used = countProjectsPerSound(projects);
  return factoryIds
    .filter((id) => !used.has(id))
    .sort((a, b) => a - b)
    .map((id) => factoryEntry(id, 0));
}

export interface CustomSampleUsage {
  soundId: number;
  displayName: string;
  projectCount: number;
  projectIds: string[];
}

export function computeCustomSampleUsage(
  fullProjects: readonly InsightsFullProject[],
): CustomSampleUsage[] {
  const bySound = new Map<number, { displayName: string; projectIds: Set<string> }>();
  for (const full of fullProjects)
    for (const sample of full.samples ?? []) {
      if (isFactorySound(sample.soundId)) continue;
      let entry = bySound.get(sample.soundId);
      if (!entry) {
        const name = sample.name?.trim();
        entry = { displayName: name || `Custom ${sample.soundId}`, projectIds: new Set() };
        bySound.set(sample.soundId, entry);
      }
      entry.projectIds.add(full.id);
    }
  return [...bySound]
    .map(([soundId, { displayName, projectIds }]) => ({
      soundId,
      displayName,
      projectCount: projectIds.size,
      projectIds: [...projectIds],
    }))
    .sort((a, b) => b.projectCount - a.projectCount);
}

export interface LibraryIdentity {
  definingSounds: SoundCount[];
  oneOffs: SoundCount[];
}

export function computeLibraryIdentity(
  projects: readonly InsightsProjectSummary[],
): LibraryIdentity {
  const entries = [...countProjectsPerSound(projects, isFactorySound)]
    .map(([id, count]) => factoryEntry(id, count))
    .sort(byCountThenId);
  return {
    definingSounds: entries.filter((entry) => entry.projectCount >= 2),
    oneOffs: entries.filter((entry) => entry.projectCount === 1),
  };
}

/** Share of the used factory sounds that return in more than one project. */
export function reuseRatio(identity: LibraryIdentity): number {
  const total = identity.definingSounds.length + identity.oneOffs.length;
  return total === 0 ? 0 : identity.definingSounds.length / total;
}

export interface SoundDnaEntry {
  soundId: number;
  displayName: string;
  projectCount: number;
  share: number;
}

export interface SoundDna {
  dnaSet: SoundDnaEntry[];
  coverage: number;
  totalProjects: number;
}

/** The few factory sounds that together appear in more than half the projects, greedily. */
export function computeSoundDna(projects: readonly InsightsProjectSummary[]): SoundDna {
  const total = projects.length;
  if (total === 0) return { dnaSet: [], coverage: 0, totalProjects: 0 };
  const soundSets = projects.map((project) => soundsOf(project).filter(isFactorySound));
  const target = Math.floor(total / 2) + 1;
  const covered = new Array<boolean>(total).fill(false);
  let coveredCount = 0;
  const dnaSet: SoundDnaEntry[] = [];
  while (coveredCount < target && dnaSet.length < MAX_DNA_SOUNDS) {
    // Map insertion order is first-seen order, so a tie keeps the earliest sound.
    const gains = new Map<number, number>();
    soundSets.forEach((ids, index) => {
      if (!covered[index]) for (const id of ids) gains.set(id, (gains.get(id) ?? 0) + 1);
    });
    let best = -1;
    let bestGain = 0;
    for (const [id, gain] of gains)
      if (gain > bestGain) {
        best = id;
        bestGain = gain;
      }
    if (bestGain === 0) break;
    const users = soundSets.filter((ids) => ids.includes(best)).length;
    dnaSet.push({
      soundId: best,
      displayName: getSoundDisplayName(best),
      projectCount: users,
      share: users / total,
    });
    soundSets.forEach((ids, index) => {
      if (!covered[index] && ids.includes(best)) {
        covered[index] = true;
        coveredCount++;
      }
    });
  }
  return { dnaSet, coverage: coveredCount / total, totalProjects: total };
}

export function soundDnaReadout(dna: SoundDna): string {
  if (dna.totalProjects < 3)
    return 'Your signature palette is still forming. Build a few more projects.';
  const n = dna.dnaSet.length;
  const pct = percent(dna.coverage);
  if (n === 0) return 'No single sound is shaping half your work yet. You stay varied.';
  if (n === 1) return `One sound defines ${pct}% of your work. That's your bedrock.`;
  if (n <= 3) return `${n} samples define ${pct}% of your work. The signature is tight.`;
  return `${n} samples define ${pct}% of your work. A core palette running through everything.`;
}

export function libraryIdentityReading(reuse: number): string {
  if (reuse >= 0.5)
    return 'You build with a tight signature palette. Loyalist mode — same sounds, new shapes.';
  if (reuse >= 0.25) return 'Balanced. Some sounds you return to, plenty you try once and move on.';
  return 'Collector. You try fresh sounds every time, fewer signature loops in the library.';
}

export function reuseRatioReading(reuse: number): string {
  if (reuse > 0.7) return "You're a Loyalist — strong signature palette.";
  if (reuse < 0.3) return "You're a Collector — wide library, plenty of one-offs.";
  return "You're balanced — a solid signature with room to roam.";
}
